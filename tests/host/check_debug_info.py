#!/usr/bin/python3
"""Checks that the built Sorvel.so carries no debug information of its own and links to
its side file the way a debugger looks for it: no .debug_* sections, a .gnu_debuglink
naming a file next to it, that file's CRC-32 matching the link, and DWARF in that file.

    check_debug_info.py PATH

Prints every problem found, one a line, and exits 1 if there is any; 2 if the file cannot
be read as an ELF file at all.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import debug_link  # noqa: E402

SHT_NOBITS = 8

# e_shoff, e_shentsize, e_shnum, e_shstrndx; then a section header's name, type, offset, size.
LAYOUTS = {
    1: ("<I", 0x20, 0x2E, struct.Struct("<II8xII")),    # ELFCLASS32
    2: ("<Q", 0x28, 0x3A, struct.Struct("<II16xQQ")),   # ELFCLASS64
}


def read_sections(path):
    """The section names and the .gnu_debuglink contents of an ELF file."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        raise ValueError(f"{path}: {error}") from error

    if data[:4] != b"\x7fELF" or len(data) < 0x40:
        raise ValueError(f"{path}: not an ELF file")
    if data[4] not in LAYOUTS or data[5] != 1:
        raise ValueError(f"{path}: ELF class {data[4]}, data encoding {data[5]}; only little-endian files are read")
    offset_format, shoff_at, sizes_at, header = LAYOUTS[data[4]]

    (shoff,) = struct.unpack_from(offset_format, data, shoff_at)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, sizes_at)
    if shnum == 0 or shentsize < header.size or shoff + shnum * shentsize > len(data) or shstrndx >= shnum:
        raise ValueError(f"{path}: unreadable section header table")

    headers = [header.unpack_from(data, shoff + i * shentsize) for i in range(shnum)]
    _, _, strings_at, strings_size = headers[shstrndx]
    strings = data[strings_at:strings_at + strings_size]

    names, link = [], None
    for name_at, kind, at, size in headers:
        end = strings.find(b"\0", name_at)
        name = strings[name_at:end if end >= 0 else len(strings)].decode("utf-8", "replace")
        names.append(name)
        if name == debug_link.LINK_SECTION and kind != SHT_NOBITS:
            link = data[at:at + size]
    return debug_link.Sections(names=names, link=link)


def check(path):
    """Every problem found, as readable lines; empty when the file is right."""
    return debug_link.problems(path, read_sections(path), read_sections)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) != 1:
        print("usage: check_debug_info.py PATH", file=sys.stderr)
        return 2
    path = argv[0]

    try:
        problems = check(path)
    except ValueError as error:
        print(f"check_debug_info: {error}", file=sys.stderr)
        return 2

    for problem in problems:
        print(f"check_debug_info: {path}: {problem}")
    if problems:
        print(f"check_debug_info: {len(problems)} problem(s)")
        return 1

    print(f"check_debug_info: {path}: no debug sections; its side file is linked and matches")
    return 0


if __name__ == "__main__":
    sys.exit(main())
