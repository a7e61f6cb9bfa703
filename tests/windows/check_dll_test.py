#!/usr/bin/python3
"""The DLL checker against copies of the built DLL with one fault each, patched into the
file the way a broken link or resource would leave it: each must be reported, by name.
The same for the DLL's side file of debug information and the link to it.

    check_dll_test.py PATH-OF-Sorvel.dll AMD64|I386
"""

import os
import struct
import sys
import unittest

import pefile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "support"))
import check_dll  # noqa: E402
from debug_link_faults import DebugLinkFaults, replace_once  # noqa: E402

DLL = None
MACHINE = None


def _exports(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
    symbols = {s.name.decode(): s for s in pe.DIRECTORY_ENTRY_EXPORT.symbols}
    pe.close()
    return symbols


def _import_name_offsets(path):
    """File offset and length of each imported DLL's name, by lower-case name."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    offsets = {e.dll.decode().lower(): (pe.get_offset_from_rva(e.struct.Name), len(e.dll))
               for e in pe.DIRECTORY_ENTRY_IMPORT}
    pe.close()
    return offsets


def _utf16(text):
    return text.encode("utf-16-le")


class PatchedCopies(DebugLinkFaults, unittest.TestCase):
    def setUp(self):
        self.start_from(DLL, check_dll.read_sections)
        # The copies below are checked as a whole, debug link included: their side file is
        # the built one.
        os.symlink(os.path.abspath(self.side_file), os.path.join(self.folder, os.path.basename(self.side_file)))

    def check_file(self, path):
        return check_dll.check(path, check_dll.Expectations(machine=MACHINE))

    def problems_of(self, data, name="Sorvel.dll", machine=None):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return check_dll.check(path, check_dll.Expectations(machine=machine or MACHINE))

    def assertReported(self, problems, *fragments):
        text = "\n".join(problems)
        for fragment in fragments:
            self.assertIn(fragment, text, f"not reported: {fragment!r}; got:\n{text}")

    def test_the_built_dll_passes(self):
        self.assertEqual(self.problems_of(self.original), [])

    def test_wrong_file_names(self):
        for name in ("sorvel.dll", "Sorvel64.dll", "Sorvel.vst.dll"):
            with self.subTest(name=name):
                self.assertReported(self.problems_of(self.original, name=name), "file name", repr(name))

    def test_other_machine(self):
        other = "I386" if MACHINE == "AMD64" else "AMD64"
        self.assertReported(self.problems_of(self.original, machine=other),
                            f"built for {MACHINE}, expected {other}")

    def test_export_faults(self):
        symbols = _exports(DLL)
        entry, alias = symbols["VSTPluginMain"], symbols["main"]

        def renamed(data):
            data[alias.name_offset:alias.name_offset + 4] = b"mair"

        def ordinals_swapped(data):
            a = data[entry.ordinal_offset:entry.ordinal_offset + 2]
            b = data[alias.ordinal_offset:alias.ordinal_offset + 2]
            data[entry.ordinal_offset:entry.ordinal_offset + 2] = b
            data[alias.ordinal_offset:alias.ordinal_offset + 2] = a

        def alias_elsewhere(data):
            struct.pack_into("<I", data, alias.address_offset, alias.address + 16)

        cases = [
            (renamed, ["main is missing", "unexpected entries mair@2"]),
            (ordinals_swapped, ["VSTPluginMain is at ordinal 2, expected 1", "main is at ordinal 1, expected 2"]),
            (alias_elsewhere, ["lead to different code"]),
        ]
        for patch, fragments in cases:
            with self.subTest(fault=patch.__name__):
                data = bytearray(self.original)
                patch(data)
                self.assertReported(self.problems_of(bytes(data)), *fragments)

    def test_version_resource_faults(self):
        cases = [
            (_utf16("Tessary Harwen Audio"), _utf16("Tessary Harwen Audia"),
             ["CompanyName is 'Tessary Harwen Audia', expected 'Tessary Harwen Audio'"]),
            (_utf16("040904E4"), _utf16("040704E4"), ["no string table 040904E4 (found: 040704E4)"]),
            (_utf16("FileDescription"), _utf16("FileDescriptiom"), ["FileDescription is missing"]),
        ]
        for old, new, fragments in cases:
            with self.subTest(fault=new.decode("utf-16-le")):
                data = bytearray(self.original)
                replace_once(data, old, new)
                self.assertReported(self.problems_of(bytes(data)), *fragments)

    def test_import_faults(self):
        # Names in the import table are overwritten in place by names no longer than them,
        # so the table stays readable.
        cases = [
            ("wsock32.dll", b"zlib1.dll", "zlib1.dll is a runtime or library DLL"),
            ("msvcrt.dll", b"fftw3f.dll", "fftw3f.dll is a runtime or library DLL"),
            ("oleaut32.dll", b"libgcc_s.dll", "libgcc_s.dll is a runtime or library DLL"),
            ("wininet.dll", b"d3d9.dll", "d3d9.dll is not a Windows system DLL on the allow-list"),
        ]
        offsets = _import_name_offsets(DLL)
        for imported, new, fragment in cases:
            with self.subTest(fault=new.decode()):
                offset, length = offsets[imported]
                self.assertLessEqual(len(new), length)
                data = bytearray(self.original)
                data[offset:offset + length] = new + b"\0" * (length - len(new))
                self.assertReported(self.problems_of(bytes(data)), fragment)

    def test_not_a_pe_file(self):
        with self.assertRaises(ValueError):
            self.problems_of(b"MZ" + b"\0" * 62)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: check_dll_test.py PATH-OF-Sorvel.dll AMD64|I386 [unittest options]")
    DLL, MACHINE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
