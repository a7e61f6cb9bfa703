#!/usr/bin/env bash
# Runs a Windows test program under wine64 inside a virtual X server of its own, in the
# build's own wine prefix. Without a display wine cannot make JUCE's hidden message window,
# and the plug-in would never get its filter designs.
#   wine-run.sh --init            makes the prefix
#   wine-run.sh program.exe ...   runs a program, then stops the prefix's wine processes
set -euo pipefail

: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEPREFIX
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or browser engine: wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

for tool in "$WINE" "$WINESERVER" Xvfb; do
    command -v "$tool" >/dev/null || { echo "wine-run: $tool is missing (packages wine64, xvfb)" >&2; exit 2; }
done

xvfb_pid=""
stop() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap stop EXIT

# The server picks a free display and tells us its number.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
display=$(tr -d '\n' < "$display_file")
rm -f "$display_file"
[ -n "$display" ] || { echo "wine-run: Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$display"

if [ "${1:-}" = "--init" ]; then
    mkdir -p "$WINEPREFIX"
    "$WINE" wineboot --init
    "$WINESERVER" -w
    exit 0
fi

status=0
"$WINE" "$@" || status=$?
exit "$status"
