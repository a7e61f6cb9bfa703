#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing and builds first (scripts/setup.sh),
# then every test through CTest. Test artefacts (screenshots) land in build/test-artefacts.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cd build
ctest --output-on-failure --timeout 1800 -j "${SORVEL_TEST_JOBS:-2}"
