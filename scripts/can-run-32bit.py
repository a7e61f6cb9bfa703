#!/usr/bin/env python3
"""Tells whether this machine runs 32-bit x86 programs, by running one: a minimal 32-bit
ELF executable, written here byte for byte, that only exits with a known status. Some
kernels are built or booted without 32-bit support; there the program cannot start.

    can-run-32bit.py            exit 0 if 32-bit programs run, 1 if not (the reason on stderr)
    can-run-32bit.py --run CMD  runs CMD where 32-bit programs run; elsewhere says why and
                                exits 77, which the test runner reports as skipped

--probe-machine N first makes the probe claim ELF machine N instead of i386 (3); a machine
this kernel cannot run shows the refusal path on any machine (the gate's own test).

Anything else that keeps the probe from running (a folder that forbids execution, say) is
an error (exit 2), never a reason to skip.
"""

import errno
import os
import struct
import subprocess
import sys
import tempfile

SKIPPED = 77
EXPECTED_STATUS = 42


def probe_program(machine=3):
    """An i386 ELF executable whose one segment runs exit(42) through int 0x80."""
    code = bytes([0xB8, 1, 0, 0, 0,                    # mov eax, 1 (exit)
                  0xBB, EXPECTED_STATUS, 0, 0, 0,      # mov ebx, 42
                  0xCD, 0x80])                         # int 0x80
    base, header_size, segment_header_size = 0x08048000, 52, 32
    size = header_size + segment_header_size + len(code)
    header = b"\x7fELF" + bytes([1, 1, 1, 0]) + bytes(8)     # 32-bit, little-endian, version 1
    header += struct.pack("<HHIIIIIHHHHHH",
                          2, machine, 1,                       # executable, i386, version 1
                          base + header_size + segment_header_size, header_size, 0, 0,
                          header_size, segment_header_size, 1, 0, 0, 0)
    segment = struct.pack("<IIIIIIII", 1, 0, base, base, size, size, 5, 0x1000)  # load, r-x
    return header + segment + code


def can_run_32bit(machine):
    """(True, None) if the probe ran, (False, reason) if the kernel refused it; raises on
    any other failure."""
    with tempfile.TemporaryDirectory(prefix="sorvel-32bit-probe.") as folder:
        path = os.path.join(folder, "probe")
        with open(path, "wb") as out:
            out.write(probe_program(machine))
        os.chmod(path, 0o700)
        try:
            status = subprocess.run([path], timeout=30).returncode
        except OSError as error:
            if error.errno == errno.ENOEXEC:
                return False, "this machine's kernel cannot run 32-bit programs"
            raise
    if status != EXPECTED_STATUS:
        raise RuntimeError(f"the 32-bit probe program ended with status {status}, not {EXPECTED_STATUS}")
    return True, None


def main(argv):
    machine = 3
    if len(argv) > 2 and argv[1] == "--probe-machine" and argv[2].isdigit():
        machine = int(argv[2])
        argv = argv[:1] + argv[3:]
    run = len(argv) > 1 and argv[1] == "--run"
    if (run and len(argv) < 3) or (len(argv) > 1 and not run):
        print("usage: can-run-32bit.py [--probe-machine N] [--run COMMAND ...]", file=sys.stderr)
        return 2
    try:
        runs, reason = can_run_32bit(machine)
    except (OSError, RuntimeError, subprocess.SubprocessError) as error:
        print(f"can-run-32bit: the probe could not run: {error}", file=sys.stderr)
        return 2
    if not runs:
        print(f"SKIPPED: {reason}; the 32-bit DLL is only checked as a file here",
              file=sys.stdout if run else sys.stderr)
        return SKIPPED if run else 1
    if run:
        sys.stdout.flush()
        os.execvp(argv[2], argv[2:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
