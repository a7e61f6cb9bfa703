#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing and builds first (scripts/setup.sh),
# then every test through CTest. Test artefacts (screenshots) land in the build folders'
# test-artefacts.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# Tests that need a display start their own Xvfb; everything else runs without one
# (JUCE would otherwise try display :0).
export DISPLAY=:65000

# The Linux library; then the Windows DLLs: both checked as files and run under wine, the
# 32-bit one where this machine runs 32-bit programs (elsewhere its wine tests are reported
# as skipped). Every suite runs even when an earlier one failed.
status=0
for dir in build build-win64 build-win32; do
  echo "== tests in $dir"
  (cd "$dir" && ctest --output-on-failure --timeout 1800 -j "${SORVEL_TEST_JOBS:-2}") || status=1
  # CTest lists skipped tests without a reason: say it under the list.
  if [ "$dir" = build-win32 ]; then python3 scripts/can-run-32bit.py || true; fi
done
exit "$status"
