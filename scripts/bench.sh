#!/usr/bin/env bash
# Runs every benchmark of the build (build it first with scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/../build/bench"
status=0
for b in ./*Bench; do
    [ -x "$b" ] || continue
    echo "== $b"
    "$b" "$@" || status=1
done
exit $status
