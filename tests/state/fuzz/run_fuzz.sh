#!/usr/bin/env bash
# Fuzzes the state-chunk reader with clang's libFuzzer and AddressSanitizer.
#
#   run_fuzz.sh [build-dir] [seconds]
#
# Builds the reader and juce_core with clang (the project itself is built with g++),
# replays the kept regression inputs and the seed corpus, then fuzzes for a bounded time.
# An input that crashes, hangs or runs out of memory is copied into regressions/ next to
# this script, to be committed and replayed by the state tests from then on.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${1:-$root/build/state-fuzz}"
seconds="${2:-60}"
juce_modules="${JUCE_MODULES_DIR:-/usr/share/juce/modules}"
cxx="${FUZZ_CXX:-clang++}"

mkdir -p "$build/obj" "$build/corpus" "$build/artifacts"

flags=(-std=c++17 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address
       -DNDEBUG=1 -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_USE_CURL=0
       -DJUCE_STANDALONE_APPLICATION=0 -I"$juce_modules" -I"$root")

# juce_core takes the longest to build; it is rebuilt only when the flags change.
stamp="$build/obj/juce_core.flags"
if [ ! -f "$build/obj/juce_core.o" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${flags[*]}" ]; then
    echo "run_fuzz: building juce_core with $cxx"
    "$cxx" "${flags[@]}" -w -c "$juce_modules/juce_core/juce_core.cpp" -o "$build/obj/juce_core.o"
    echo "${flags[*]}" > "$stamp"
fi

sources=("$root/processor/StateChunk.cpp" "$root/processor/GeneralNumberText.cpp" "$here/StateChunkFuzzTarget.cpp")
objects=()
for src in "${sources[@]}"; do
    obj="$build/obj/$(basename "$src" .cpp).o"
    "$cxx" "${flags[@]}" -Wall -Wextra -c "$src" -o "$obj"
    objects+=("$obj")
done

fuzzer="$build/state_chunk_fuzzer"
"$cxx" -fsanitize=fuzzer,address "${objects[@]}" "$build/obj/juce_core.o" -o "$fuzzer" -lz -ldl -lpthread -lrt

keep_findings() {
    local found=0
    for f in "$build"/artifacts/*; do
        [ -e "$f" ] || continue
        cp "$f" "$here/regressions/$(basename "$f")"
        echo "run_fuzz: finding kept as $here/regressions/$(basename "$f")"
        found=1
    done
    return $found
}

# Every kept case and every seed first, one run each.
replay=()
for f in "$here"/regressions/* "$here"/corpus/*; do
    [ -f "$f" ] && [ "$(basename "$f")" != README.md ] && replay+=("$f")
done
if [ "${#replay[@]}" -gt 0 ]; then
    "$fuzzer" -runs=1 "${replay[@]}" 2> "$build/replay.log" || { tail -n 40 "$build/replay.log"; exit 1; }
fi

rm -f "$build"/artifacts/*
status=0
# A single input runs well under a second; the time-out is far above that so that a
# machine busy with other tests cannot turn a slow moment into a finding.
"$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=16384 \
          -artifact_prefix="$build/artifacts/" -print_final_stats=1 \
          "$build/corpus" "$here/corpus" 2> "$build/fuzz.log" || status=$?

grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|Done [0-9]+ runs)" "$build/fuzz.log" || true
if ! keep_findings || [ "$status" -ne 0 ]; then
    tail -n 60 "$build/fuzz.log"
    exit 1
fi
echo "run_fuzz: no finding in $seconds s"
