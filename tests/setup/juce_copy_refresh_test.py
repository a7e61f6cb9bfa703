#!/usr/bin/python3
"""The Windows builds' copy of the JUCE modules (cmake/WindowsJuce.cmake): when the modules
or the copy's recipe change, a plain "cmake --build" compiles again what was built from the
copy, even where the changed files carry an old date, as a package's files do.

A small project includes a copy of the recipe and compiles one object against the JUCE copy
it makes. Its JUCE is a stand-in: the installed modules copied with every file dated back,
and a stand-in for the package's file list, which an upgrade rewrites.

    juce_copy_refresh_test.py REPOSITORY-ROOT CMAKE-COMMAND
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPOSITORY = None
CMAKE = None

INSTALLED_MODULES = "/usr/share/juce/modules"
# A header of juce_audio_basics that compiles on its own.
HEADER = "juce_audio_basics/midi/ump/juce_UMPProtocols.h"
PACKAGE_DATE = 1674864000  # 2023-01-28, the date Debian's package gives its files

PROJECT = f"""cmake_minimum_required(VERSION 3.22)
project(JuceCopyProbe CXX)
include(cmake/WindowsJuce.cmake)
add_library(probe OBJECT probe.cpp)
target_include_directories(probe PRIVATE "${{JUCE_MODULES_DIR}}")
"""
PROBE = f"#include <{HEADER}>\n"


def date_back(folder):
    for root, _, files in os.walk(folder):
        for name in files:
            os.utime(os.path.join(root, name), (PACKAGE_DATE, PACKAGE_DATE))


class JuceCopyRefresh(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="sorvel-juce-copy.")
        cls.modules = os.path.join(cls.folder, "modules")
        shutil.copytree(INSTALLED_MODULES, cls.modules)
        date_back(cls.modules)
        cls.file_list = os.path.join(cls.folder, "juce-modules-source.md5sums")
        with open(cls.file_list, "w") as out:
            out.write("first install\n")

        cls.project = os.path.join(cls.folder, "project")
        os.makedirs(os.path.join(cls.project, "cmake"))
        cls.recipe = os.path.join(cls.project, "cmake", "WindowsJuce.cmake")
        shutil.copy(os.path.join(REPOSITORY, "cmake", "WindowsJuce.cmake"), cls.recipe)
        for name, text in (("CMakeLists.txt", PROJECT), ("probe.cpp", PROBE)):
            with open(os.path.join(cls.project, name), "w") as out:
                out.write(text)

        cls.build = os.path.join(cls.folder, "build")
        cls.run_cmake("-S", cls.project, "-B", cls.build, "-G", "Ninja",
                      f"-DSORVEL_JUCE_MODULES_SOURCE={cls.modules}",
                      f"-DSORVEL_JUCE_PACKAGE_FILE_LIST={cls.file_list}")
        cls.object = os.path.join(cls.build, "CMakeFiles", "probe.dir", "probe.cpp.o")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    @classmethod
    def run_cmake(cls, *arguments):
        result = subprocess.run([CMAKE, *arguments], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=600)
        if result.returncode != 0:
            raise AssertionError(f"cmake {' '.join(arguments)} failed:\n{result.stdout}")
        return result.stdout

    def build_object_time(self):
        self.run_cmake("--build", self.build)
        return os.stat(self.object).st_mtime_ns

    @classmethod
    def append(cls, path, text, keep_date):
        times = os.stat(path)
        with open(path, "a") as out:
            out.write(text)
        if keep_date:
            os.utime(path, ns=(times.st_atime_ns, times.st_mtime_ns))

    def upgrade_package(self):
        # A new version of one module header, dated as the package dates its files; the
        # package's file list changes with it.
        self.append(os.path.join(self.modules, HEADER), "\n// upgraded\n", keep_date=True)
        self.append(self.file_list, "upgrade\n", keep_date=False)

    def change_recipe(self):
        self.append(self.recipe, "\n# changed recipe\n", keep_date=False)

    def test_object_is_compiled_again_after_a_change(self):
        before = self.build_object_time()
        self.assertEqual(self.build_object_time(), before, "nothing changed, yet the object was compiled again")
        for change in (self.upgrade_package, self.change_recipe):
            with self.subTest(change.__name__):
                change()
                after = self.build_object_time()
                self.assertGreater(after, before, f"{change.__name__}: the object was not compiled again")
                before = after
                with open(os.path.join(self.build, "juce-modules", HEADER)) as copied, \
                        open(os.path.join(self.modules, HEADER)) as installed:
                    self.assertEqual(copied.read(), installed.read())


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: juce_copy_refresh_test.py REPOSITORY-ROOT CMAKE-COMMAND [unittest options]")
    REPOSITORY, CMAKE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
