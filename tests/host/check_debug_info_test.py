#!/usr/bin/python3
"""The Linux library's debug-information check against copies of the built Sorvel.so and
its side file with one fault each: each must be reported.

    check_debug_info_test.py PATH-OF-Sorvel.so
"""

import os
import sys
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "support"))
import check_debug_info  # noqa: E402
from debug_link_faults import DebugLinkFaults  # noqa: E402

LIBRARY = None


class PatchedCopies(DebugLinkFaults, unittest.TestCase):
    def setUp(self):
        self.start_from(LIBRARY, check_debug_info.read_sections)

    def check_file(self, path):
        return check_debug_info.check(path)

    def test_not_an_elf_file(self):
        path = os.path.join(self.folder, self.file_name)
        for data in (b"", b"MZ" + b"\0" * 62, self.original[:64]):
            with self.subTest(size=len(data)):
                with open(path, "wb") as f:
                    f.write(data)
                with self.assertRaises(ValueError):
                    check_debug_info.check(path)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: check_debug_info_test.py PATH-OF-Sorvel.so [unittest options]")
    LIBRARY = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
