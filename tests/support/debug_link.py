"""Whether a built plug-in keeps its debug information in a side file the way debuggers
look for it: no DWARF sections left in the plug-in, and a .gnu_debuglink section naming
a file next to it whose CRC-32 is the one in the link and which does hold the DWARF.

Shared by the check of the Linux library (ELF) and of the Windows DLLs (PE): each reads
its own format into a Sections and hands over a reader for the side file.
"""

import os
import zlib
from dataclasses import dataclass
from typing import Callable, List, Optional

LINK_SECTION = ".gnu_debuglink"
# The section a side file must hold for a debugger to get anything from it.
DEBUG_INFO_SECTION = ".debug_info"


@dataclass
class Sections:
    names: List[str]
    # The .gnu_debuglink section's contents, None when there is none.
    link: Optional[bytes]


def is_debug_section(name):
    return name.startswith(".debug_") or name.startswith(".zdebug_")


def parse_link(data):
    """(side file name, CRC-32): the name, NUL-terminated and padded to four bytes, then
    the CRC in little-endian order (both our targets are little-endian)."""
    end = data.find(b"\0")
    if end <= 0:
        raise ValueError("it names no file")
    crc_at = (end + 4) & ~3
    if len(data) < crc_at + 4:
        raise ValueError(f"{len(data)} bytes, too short to hold the CRC after the name")
    return data[:end].decode("utf-8", "replace"), int.from_bytes(data[crc_at:crc_at + 4], "little")


def file_crc32(path):
    crc = 0
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            crc = zlib.crc32(chunk, crc)
    return crc


def problems(path, sections: Sections, read_side: Callable[[str], Sections]):
    """Every problem with where the debug information of the file at path lives."""
    found = []
    left = sorted(name for name in sections.names if is_debug_section(name))
    if left:
        found.append(f"debug info: the file still carries {', '.join(left)}")

    if sections.link is None:
        found.append(f"debug info: no {LINK_SECTION} section names a side file")
        return found
    try:
        name, crc = parse_link(sections.link)
    except ValueError as error:
        found.append(f"debug info: unreadable {LINK_SECTION}: {error}")
        return found

    # Debuggers look for the name next to the file first; a path here would be a build's.
    if os.path.basename(name) != name:
        found.append(f"debug info: {LINK_SECTION} names {name!r}, not a bare file name")
        return found
    side = os.path.join(os.path.dirname(os.path.abspath(path)), name)
    if not os.path.isfile(side):
        found.append(f"debug info: the side file {name} named by {LINK_SECTION} is not next to the file")
        return found

    have = file_crc32(side)
    if have != crc:
        found.append(f"debug info: the side file {name} has CRC-32 {have:#010x}, "
                     f"{LINK_SECTION} expects {crc:#010x}")
    try:
        side_names = read_side(side).names
    except ValueError as error:
        found.append(f"debug info: the side file {name} is unreadable: {error}")
    else:
        if DEBUG_INFO_SECTION not in side_names:
            found.append(f"debug info: the side file {name} has no {DEBUG_INFO_SECTION} section")
    return found
