#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing and builds first (scripts/setup.sh),
# then every test through CTest. Test artefacts (screenshots) land in build/test-artefacts.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# Tests that need a display start their own Xvfb; everything else runs without one
# (JUCE would otherwise try display :0).
export DISPLAY=:65000

cd build
ctest --output-on-failure --timeout 1800 -j "${SORVEL_TEST_JOBS:-2}"
