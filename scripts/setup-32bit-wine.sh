#!/usr/bin/env bash
# Decides whether the 32-bit DLL runs here, by running a 32-bit program with
# scripts/can-run-32bit.py (which needs the python3 that the set-up installs before this step):
# - it runs: Debian's 32-bit wine (wine32:i386) is installed, with the i386 architecture
#   added where dpkg lacks it;
# - the kernel refuses it: nothing is installed, the probe's reason is shown, and the 32-bit
#   DLL is only checked as a file (its wine tests are reported as skipped);
# - anything else: the set-up stops with the probe's message, since a probe that could not
#   run says nothing about the kernel.
set -uo pipefail
cd "$(dirname "$0")/.."

python3 scripts/can-run-32bit.py
probe=$?
case "$probe" in
  0) exec bash scripts/install-packages.sh --add-architecture i386 wine32:i386 ;;
  1) echo "setup: no 32-bit wine installed; the 32-bit DLL will only be checked as a file" ;;
  *) echo "setup: the 32-bit probe failed (exit $probe, its message above), so whether this" \
          "machine runs 32-bit programs is unknown; stopping" >&2
     exit 1 ;;
esac
