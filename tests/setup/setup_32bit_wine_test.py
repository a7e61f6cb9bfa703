#!/usr/bin/python3
"""The set-up's 32-bit step (scripts/setup-32bit-wine.sh) on each answer of its probe.

The step runs from a copy of the scripts in a folder of the test's own, with stand-ins for
dpkg, apt-get and sudo that only log their calls, and with a PATH that has python3 only
where a case says so. Where a case names a probe, the copy's probe is replaced by a script
that prints that case's message and exits with its status.

    setup_32bit_wine_test.py REPOSITORY-ROOT
"""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

REPOSITORY = None

# The stand-ins log each call, one line of arguments each, in $CALL_LOG.
DPKG = """#!/bin/bash
echo "dpkg $*" >> "$CALL_LOG"
case "$1" in
  --print-foreign-architectures) printf '%s' "$FOREIGN_ARCHITECTURES" ;;
  -s) exit 1 ;;
esac
"""
APT_GET = """#!/bin/bash
echo "apt-get $*" >> "$CALL_LOG"
"""
SUDO = """#!/bin/bash
exec "$@"
"""

# What the step needs besides the stand-ins: a shell's everyday tools.
TOOLS = ("bash", "dirname", "id", "grep", "cat", "printf")

INSTALLS_WINE32 = ["apt-get update -qq",
                   "apt-get install -y -qq --no-install-recommends wine32:i386"]


def fake_probe(status, message):
    return textwrap.dedent(f"""\
        import sys
        print({message!r}, file=sys.stderr)
        sys.exit({status})
        """)


class ThirtyTwoBitStep(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="sorvel-32bit-step.")
        self.addCleanup(shutil.rmtree, self.folder)
        self.scripts = os.path.join(self.folder, "repo", "scripts")
        os.makedirs(self.scripts)
        for name in ("setup-32bit-wine.sh", "install-packages.sh", "can-run-32bit.py"):
            shutil.copy(os.path.join(REPOSITORY, "scripts", name), self.scripts)
        self.bin = os.path.join(self.folder, "bin")
        os.makedirs(self.bin)
        for name, text in (("dpkg", DPKG), ("apt-get", APT_GET), ("sudo", SUDO)):
            self.write(os.path.join(self.bin, name), text, executable=True)
        for tool in TOOLS:
            found = shutil.which(tool)
            self.assertIsNotNone(found, f"{tool} is not on PATH")
            os.symlink(found, os.path.join(self.bin, tool))
        self.python_bin = os.path.join(self.folder, "python-bin")
        os.makedirs(self.python_bin)
        os.symlink(sys.executable, os.path.join(self.python_bin, "python3"))
        self.log = os.path.join(self.folder, "calls")

    @staticmethod
    def write(path, text, executable=False):
        with open(path, "w") as out:
            out.write(text)
        if executable:
            os.chmod(path, 0o755)

    def run_step(self, with_python3=True, probe=None, foreign=""):
        if probe is not None:
            self.write(os.path.join(self.scripts, "can-run-32bit.py"), fake_probe(*probe))
        path = self.bin + (os.pathsep + self.python_bin if with_python3 else "")
        env = {"PATH": path, "CALL_LOG": self.log, "FOREIGN_ARCHITECTURES": foreign,
               "TMPDIR": self.folder}
        result = subprocess.run([shutil.which("bash"), os.path.join(self.scripts, "setup-32bit-wine.sh")],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, timeout=60)
        calls = []
        if os.path.exists(self.log):
            with open(self.log) as log:
                calls = log.read().splitlines()
        return result.returncode, result.stdout, calls

    def test_probe_answers(self):
        cases = [
            # (case, probe (status, message), foreign architectures, the changes expected)
            ("runs, i386 to add", (0, ""), "",
             ["dpkg --add-architecture i386"] + INSTALLS_WINE32),
            ("runs, i386 there", (0, ""), "i386\n", INSTALLS_WINE32),
        ]
        for case, probe, foreign, changes in cases:
            with self.subTest(case):
                if os.path.exists(self.log):
                    os.remove(self.log)
                status, output, calls = self.run_step(probe=probe, foreign=foreign)
                self.assertEqual(status, 0, output)
                self.assertEqual([c for c in calls if not c.startswith(("dpkg -s", "dpkg --print"))],
                                 changes, output)

    def test_kernel_refuses_skips_with_the_reason(self):
        reason = "SKIPPED: this machine's kernel cannot run 32-bit programs; the 32-bit DLL is only checked as a file here"
        status, output, calls = self.run_step(probe=(1, reason))
        self.assertEqual(status, 0, output)
        self.assertIn(reason, output)
        self.assertEqual(calls, [])

    def test_probe_that_errors_stops_with_its_message(self):
        message = "can-run-32bit: the probe could not run: [Errno 13] Permission denied: '/tmp/probe'"
        for probe_status in (2, 3, 126):
            with self.subTest(probe_status=probe_status):
                status, output, calls = self.run_step(probe=(probe_status, message))
                self.assertNotEqual(status, 0, output)
                self.assertIn(message, output)
                self.assertIn(f"exit {probe_status}", output)
                self.assertNotIn("only be checked as a file", output)
                self.assertEqual(calls, [])

    def test_without_python3_stops_rather_than_skips(self):
        # The real probe, with no python3 to run it.
        status, output, calls = self.run_step(with_python3=False)
        self.assertNotEqual(status, 0, output)
        self.assertIn("python3", output)
        self.assertIn("exit 127", output)
        self.assertNotIn("cannot run 32-bit programs", output)
        self.assertNotIn("only be checked as a file", output)
        self.assertEqual(calls, [])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: setup_32bit_wine_test.py REPOSITORY-ROOT [unittest options]")
    REPOSITORY = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
