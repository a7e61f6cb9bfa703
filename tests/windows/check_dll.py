#!/usr/bin/python3
"""Checks a built Sorvel.dll as a file, the way a Windows host and its user meet it: the
machine it is built for, its name, its entry points by name and ordinal, its version
resource, that it needs no DLL beyond those every Windows installation has, and that its
debug information lives in the side file it links to, not in its image.

    check_dll.py PATH --machine AMD64|I386

Prints every problem found, one a line, and exits 1 if there is any; 2 if the file cannot
be read as a PE file at all. Needs Debian's python3-pefile (run with /usr/bin/python3).
"""

import argparse
import os
import sys
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import debug_link  # noqa: E402

try:
    import pefile
except ImportError:  # pragma: no cover - depends on the machine
    sys.exit("check_dll: the pefile module is missing (Debian package python3-pefile; run with /usr/bin/python3)")

MACHINES = {
    "I386": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"],
    "AMD64": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"],
}

# What the DLL imports today; all ship with every Windows. A MinGW runtime DLL or a
# third-party library here would make hosts fail to load the plug-in on a clean machine.
# Kept to today's list so that any new dependency is looked at before it ships.
SYSTEM_DLLS = frozenset((
    "advapi32.dll", "comdlg32.dll", "dxgi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll",
    "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "version.dll", "wininet.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll",
))

# Names that mean a runtime or library was linked as a DLL instead of statically.
RUNTIME_HINTS = ("libstdc++", "libgcc", "libwinpthread", "zlib", "libz", "libfftw", "fftw",
                 "libpng", "libjpeg", "libssp", "libatomic", "libgomp")


@dataclass
class Expectations:
    machine: str
    file_name: str = "Sorvel.dll"
    # name -> ordinal; both names must lead to the same code.
    exports: dict = field(default_factory=lambda: {"VSTPluginMain": 1, "main": 2})
    translation: tuple = (0x0409, 1252)
    string_table: str = "040904E4"
    strings: dict = field(default_factory=lambda: {
        "CompanyName": "Tessary Harwen Audio",
        "FileDescription": "Sorvel",
        "FileVersion": "1.0.0",
        "ProductName": "Sorvel",
        "ProductVersion": "1.0.0",
    })
    file_version: tuple = (1, 0, 0, 0)
    product_version: tuple = (0, 0, 0, 0)
    system_dlls: frozenset = SYSTEM_DLLS


def _text(value):
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)


def _four_part(ms, ls):
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def _dotted(version):
    return ".".join(str(part) for part in version)


def check_machine(pe, expected):
    problems = []
    want = expected.machine.upper()
    have = pe.FILE_HEADER.Machine
    have_name = pefile.MACHINE_TYPE.get(have, hex(have)).replace("IMAGE_FILE_MACHINE_", "")

    if want not in MACHINES:
        problems.append(f"machine: unknown expectation {expected.machine!r}")
    elif have != MACHINES[want]:
        problems.append(f"machine: the file is built for {have_name}, expected {want}")

    # PE32 for i386, PE32+ for AMD64: a mismatch means a broken or foreign file.
    want_magic = pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS if want == "AMD64" else pefile.OPTIONAL_HEADER_MAGIC_PE
    if want in MACHINES and pe.OPTIONAL_HEADER.Magic != want_magic:
        problems.append(f"machine: optional header magic {pe.OPTIONAL_HEADER.Magic:#x} does not fit {want}")

    if not pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"]:
        problems.append("machine: the file is not marked as a DLL")

    return problems


def check_name(path, expected):
    name = os.path.basename(path)
    # Compared exactly: hosts list the file as it is named, and some look for this spelling.
    if name != expected.file_name:
        return [f"file name: {name!r}, expected {expected.file_name!r}"]
    return []


def check_exports(pe, expected):
    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if directory is None:
        return ["exports: the file exports nothing"]

    problems = []
    symbols = directory.symbols

    # The module name inside the export table, which some hosts show and log.
    internal_name = _text(pe.get_string_at_rva(directory.struct.Name) or b"")
    if internal_name != expected.file_name:
        problems.append(f"exports: the export table names the module {internal_name!r}, expected {expected.file_name!r}")
    named = {_text(s.name): s for s in symbols if s.name is not None}

    for name, ordinal in expected.exports.items():
        symbol = named.get(name)
        if symbol is None:
            problems.append(f"exports: {name} is missing")
        elif symbol.ordinal != ordinal:
            problems.append(f"exports: {name} is at ordinal {symbol.ordinal}, expected {ordinal}")
        elif symbol.forwarder is not None:
            problems.append(f"exports: {name} forwards to {_text(symbol.forwarder)}")

    extra = sorted(f"{_text(s.name) if s.name else '(no name)'}@{s.ordinal}"
                   for s in symbols if s.name is None or _text(s.name) not in expected.exports)
    if extra:
        shown = ", ".join(extra[:8]) + (f" and {len(extra) - 8} more" if len(extra) > 8 else "")
        problems.append(f"exports: unexpected entries {shown}")

    addresses = {named[n].address for n in expected.exports if n in named}
    if len(addresses) > 1:
        listing = ", ".join(f"{n}={named[n].address:#x}" for n in expected.exports if n in named)
        problems.append(f"exports: the entry points lead to different code ({listing})")

    return problems


def _version_tables(pe):
    """The string tables (name -> {key: value}) and the translation pairs."""
    tables, translations = {}, []

    for file_info in getattr(pe, "FileInfo", None) or []:
        for entry in file_info:
            key = _text(getattr(entry, "Key", b""))
            if key == "StringFileInfo":
                for table in entry.StringTable:
                    tables[_text(table.LangID).upper()] = {_text(k): _text(v) for k, v in table.entries.items()}
            elif key == "VarFileInfo":
                for var in entry.Var:
                    for pair in var.entry.values():
                        pair = _text(pair)
                        # pefile gives "0x0409 0x04e4"
                        language, _, code_page = pair.partition(" ")
                        translations.append((int(language, 16), int(code_page, 16)))

    return tables, translations


def check_version_resource(pe, expected):
    fixed_list = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not fixed_list:
        return ["version: the file has no version resource"]

    problems = []
    fixed = fixed_list[0]
    file_version = _four_part(fixed.FileVersionMS, fixed.FileVersionLS)
    product_version = _four_part(fixed.ProductVersionMS, fixed.ProductVersionLS)

    if file_version != expected.file_version:
        problems.append(f"version: fixed file version {_dotted(file_version)}, expected {_dotted(expected.file_version)}")
    if product_version != expected.product_version:
        problems.append(f"version: fixed product version {_dotted(product_version)}, expected {_dotted(expected.product_version)}")

    tables, translations = _version_tables(pe)

    if translations != [expected.translation]:
        shown = ", ".join(f"{lang:#06x}/{cp}" for lang, cp in translations) or "none"
        problems.append(f"version: translations {shown}, expected {expected.translation[0]:#06x}/{expected.translation[1]}")

    table = tables.get(expected.string_table.upper())
    if table is None:
        problems.append(f"version: no string table {expected.string_table} (found: {', '.join(sorted(tables)) or 'none'})")
        return problems

    others = sorted(set(tables) - {expected.string_table.upper()})
    if others:
        problems.append(f"version: unexpected string tables {', '.join(others)}")

    for key, value in expected.strings.items():
        have = table.get(key)
        # The resource compiler may keep the explicit terminator as part of the value.
        if have is not None:
            have = have.rstrip("\0")
        if have is None:
            problems.append(f"version: {key} is missing")
        elif have != value:
            problems.append(f"version: {key} is {have!r}, expected {value!r}")

    return problems


def check_imports(pe, expected):
    problems = []
    imported = [_text(entry.dll) for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    imported += [_text(entry.dll) for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]

    if not any(name.lower() == "kernel32.dll" for name in imported):
        problems.append("imports: kernel32.dll is not among the imports; the import table looks unreadable")

    for name in sorted(set(imported), key=str.lower):
        if name.lower() in expected.system_dlls:
            continue
        if any(hint in name.lower() for hint in RUNTIME_HINTS):
            problems.append(f"imports: {name} is a runtime or library DLL; it must be linked statically")
        else:
            problems.append(f"imports: {name} is not a Windows system DLL on the allow-list")

    return problems


# A section header holds eight bytes of name; a longer name is "/" and the decimal offset
# of the name in the COFF string table, which follows the symbol table.
COFF_SYMBOL_SIZE = 18


def _section_names(pe):
    data = pe.__data__
    strings_at = pe.FILE_HEADER.PointerToSymbolTable + pe.FILE_HEADER.NumberOfSymbols * COFF_SYMBOL_SIZE
    has_strings = pe.FILE_HEADER.PointerToSymbolTable != 0 and strings_at + 4 <= len(data)
    strings_end = strings_at + int.from_bytes(data[strings_at:strings_at + 4], "little") if has_strings else 0

    names = []
    for section in pe.sections:
        raw = section.Name.rstrip(b"\0")
        if raw[:1] == b"/" and raw[1:].isdigit() and has_strings:
            at = strings_at + int(raw[1:])
            end = data.find(b"\0", at, strings_end)
            if at < strings_end and end >= 0:
                raw = data[at:end]
        names.append((_text(raw), section))
    return names


def _sections(pe):
    names = _section_names(pe)
    link = next((section.get_data() for name, section in names if name == debug_link.LINK_SECTION), None)
    return debug_link.Sections(names=[name for name, _ in names], link=link)


def read_sections(path):
    """The section names and the .gnu_debuglink contents of a PE file."""
    try:
        pe = pefile.PE(path, fast_load=True)
    except (OSError, pefile.PEFormatError) as error:
        raise ValueError(f"not a readable PE file: {error}") from error
    try:
        return _sections(pe)
    finally:
        pe.close()


def check_debug_info(pe, path):
    # DWARF in a DLL is part of its image: every host would reserve address space for it.
    return debug_link.problems(path, _sections(pe), read_sections)


def check(path, expected):
    """Every problem with the file at path, as readable lines; empty when it is right."""
    try:
        pe = pefile.PE(path, fast_load=True)
        pe.parse_data_directories(directories=[
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"],
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"],
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"],
        ])
    except (OSError, pefile.PEFormatError) as error:
        raise ValueError(f"{path}: not a readable PE file: {error}") from error

    try:
        return (check_machine(pe, expected) + check_name(path, expected) + check_exports(pe, expected)
                + check_version_resource(pe, expected) + check_imports(pe, expected)
                + check_debug_info(pe, path))
    finally:
        pe.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Checks a built Sorvel.dll as a file.")
    parser.add_argument("dll")
    parser.add_argument("--machine", required=True, choices=sorted(MACHINES))
    args = parser.parse_args(argv)

    try:
        problems = check(args.dll, Expectations(machine=args.machine))
    except ValueError as error:
        print(f"check_dll: {error}", file=sys.stderr)
        return 2

    for problem in problems:
        print(f"check_dll: {args.dll}: {problem}")

    if problems:
        print(f"check_dll: {len(problems)} problem(s)")
        return 1

    print(f"check_dll: {args.dll}: {args.machine}, exports, version resource, imports and debug link as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
