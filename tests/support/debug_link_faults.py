"""The faults a debug-information check must report, patched into copies of a built
plug-in and its side file; the same for the Linux library and the Windows DLLs.

Mixed into a unittest.TestCase that calls start_from in setUp and defines check_file(path),
which returns the checker's problems for the file at path.
"""

import os
import shutil
import tempfile
import zlib

import debug_link

# The side file is then the real one, linked in, not copied.
REAL_SIDE = object()


def replace_once(data, old, new):
    """Overwrites the one occurrence of old with new, padded with zeros to the same length."""
    assert len(new) <= len(old), (old, new)
    at = data.find(old)
    assert at >= 0, f"{old!r} is not in the file"
    assert data.find(old, at + 1) < 0, f"{old!r} is in the file more than once"
    data[at:at + len(old)] = new + b"\0" * (len(old) - len(new))


def link_crc_offset(data, side_name):
    """File offset of the CRC in the .gnu_debuglink section, found by the name before it."""
    name = side_name.encode() + b"\0"
    at = data.find(name)
    assert at >= 0 and data.find(name, at + 1) < 0, f"{side_name} is not in the file exactly once"
    return at + ((len(name) + 3) & ~3)


class DebugLinkFaults:
    def start_from(self, plugin, read_sections):
        """Sets what the cases start from: the built plug-in at path plugin (its bytes and file
        name), its side file as its debug link names it (read_sections(path).link), and an
        empty folder for the copies that goes with the test."""
        self.folder = tempfile.mkdtemp(prefix=f"{type(self).__module__}.")
        self.addCleanup(shutil.rmtree, self.folder)
        with open(plugin, "rb") as f:
            self.original = f.read()
        self.file_name = os.path.basename(plugin)
        link = read_sections(plugin).link
        self.assertIsNotNone(link, f"{plugin} has no debug link to start from")
        self.side_file = os.path.join(os.path.dirname(plugin), debug_link.parse_link(link)[0])

    def problems_with_side(self, data, side, case):
        """The checker's problems for data as the plug-in, with side as its side file:
        REAL_SIDE, None for no side file, or the side file's bytes."""
        folder = os.path.join(self.folder, case)
        os.mkdir(folder)
        path = os.path.join(folder, self.file_name)
        with open(path, "wb") as f:
            f.write(data)
        side_path = os.path.join(folder, os.path.basename(self.side_file))
        if side is REAL_SIDE:
            os.symlink(os.path.abspath(self.side_file), side_path)
        elif side is not None:
            with open(side_path, "wb") as f:
                f.write(side)
        return self.check_file(path)

    def test_the_built_file_links_its_side_file(self):
        side_name = os.path.basename(self.side_file)
        self.assertEqual(side_name, self.file_name + ".debug")
        self.assertEqual(self.problems_with_side(self.original, REAL_SIDE, "built"), [])

    def test_debug_link_faults(self):
        side_name = os.path.basename(self.side_file)
        crc_at = link_crc_offset(self.original, side_name)

        def debug_section_kept(data):
            # The link's section turns into a DWARF section under the same header.
            replace_once(data, debug_link.LINK_SECTION.encode() + b"\0", b".debug_info\0")
            return REAL_SIDE

        def link_crc_changed(data):
            data[crc_at] ^= 0xFF
            return REAL_SIDE

        def side_file_stale(data):
            with open(self.side_file, "rb") as f:
                stale = bytearray(f.read())
            stale[-1] ^= 0xFF
            return bytes(stale)

        def side_file_missing(data):
            return None

        def side_file_without_dwarf(data):
            # The stripped file itself as its side file, with a link that matches it: what
            # splitting the debug information after stripping would leave.
            data[crc_at:crc_at + 4] = zlib.crc32(self.original).to_bytes(4, "little")
            return self.original

        cases = [
            (debug_section_kept, ["still carries .debug_info", f"no {debug_link.LINK_SECTION} section"]),
            (link_crc_changed, [f"the side file {side_name} has CRC-32", "expects"]),
            (side_file_stale, [f"the side file {side_name} has CRC-32", "expects"]),
            (side_file_missing, [f"the side file {side_name} named by {debug_link.LINK_SECTION} is not next to the file"]),
            (side_file_without_dwarf, [f"the side file {side_name} has no .debug_info section"]),
        ]
        for patch, fragments in cases:
            with self.subTest(fault=patch.__name__):
                data = bytearray(self.original)
                side = patch(data)
                problems = self.problems_with_side(bytes(data), side, patch.__name__)
                text = "\n".join(problems)
                for fragment in fragments:
                    self.assertIn(fragment, text, f"not reported: {fragment!r}; got:\n{text}")
