#!/usr/bin/env bash
# Runs a Windows test program under wine inside a virtual X server of its own, in the
# build's own wine prefix. Without a display wine cannot make JUCE's hidden message window,
# and the plug-in would never get its filter designs.
#   wine-run.sh --init            makes the prefix
#   wine-run.sh program.exe ...   runs a program, then stops the prefix's wine processes
# WINEARCH picks the wine: win64 (the default) runs 64-bit programs with wine64, win32
# 32-bit ones with Debian's 32-bit wine (package wine32:i386), each in a prefix of its own.
# SORVEL_XVFB_NO_GLX=1 starts the X server without its GL extension, so that the system
# under wine has no GL and no DXGI.
set -euo pipefail

: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEPREFIX
export WINEARCH="${WINEARCH:-win64}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or browser engine: wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

case "$WINEARCH" in
    win64) WINE=/usr/lib/wine/wine64; package=wine64 ;;
    win32) WINE=/usr/lib/wine/wine; package="wine32:i386" ;;
    *) echo "wine-run: WINEARCH must be win64 or win32, not $WINEARCH" >&2; exit 2 ;;
esac
WINESERVER=/usr/lib/wine/wineserver

for tool in "$WINE" "$WINESERVER" Xvfb; do
    command -v "$tool" >/dev/null || { echo "wine-run: $tool is missing (packages $package, xvfb)" >&2; exit 2; }
done

xvfb_options=()
if [ "${SORVEL_XVFB_NO_GLX:-0}" = 1 ]; then
    xvfb_options+=(-extension GLX)
fi

xvfb_pid=""
stop() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap stop EXIT

# The server picks a free display and tells us its number.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset "${xvfb_options[@]}" 3>"$display_file" >/dev/null 2>&1 &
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
