#!/usr/bin/python3
"""The Windows DLL must sound like the Linux library: renders the same table of settings
through both (ParityRender, built for each platform; the Windows one under wine) and
compares every case sample by sample.

    compare_renders.py --linux-renderer PATH --windows-renderer PATH.exe --wine-run wine-run.sh --work-dir DIR
    compare_renders.py --compare LINUX-FOLDER WINDOWS-FOLDER    (two renders made before)

For each case: the largest difference between the platforms must stay within the tolerance,
both outputs must be finite, and a case meant to be wet must differ from its input (delayed
by the reported latency) by a clear margin, so that two pass-throughs cannot agree their
way to a pass; a dry case (bypassed, or nothing set) must give its input back.
"""

import argparse
import array
import math
import os
import shutil
import signal
import subprocess
import sys

TOLERANCE = 1.0e-6
# A wet case's difference from its delayed input, relative to the input's RMS. Tilts of
# 0.5 and more, the shelves and the trim each change this input by 20% or more.
WET_MARGIN = 0.1
# A dry case gives its input back; only the shelves' residue of the noise played before
# the flush remains (about 1e-15).
DRY_TOLERANCE = 1.0e-6


def fail(message):
    print(f"compare_renders: {message}", file=sys.stderr)
    sys.exit(1)


def read_floats(path):
    values = array.array("f")
    with open(path, "rb") as f:
        values.frombytes(f.read())
    if sys.byteorder != "little":
        values.byteswap()
    return values


def read_manifest(folder):
    path = os.path.join(folder, "cases.txt")
    if not os.path.isfile(path):
        fail(f"{path} is missing: the renderer did not finish")
    cases = []
    with open(path) as f:
        for line in f:
            name, expectation, latency = line.split()
            cases.append((name, expectation, int(latency)))
    return cases


def run(command, env, timeout, what):
    print(f"compare_renders: running {what}: {' '.join(command)}", flush=True)
    # A group of its own, so that a hung run can be stopped with all it started (wine, X).
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace", start_new_session=True)
    try:
        output, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(process.pid, sig)
                process.wait(timeout=10)
                break
            except ProcessLookupError:
                break
            except subprocess.TimeoutExpired:
                continue
        fail(f"{what} did not finish within {timeout} s")
    print(output, end="", flush=True)
    if process.returncode != 0:
        fail(f"{what} failed with exit code {process.returncode}")


def render_both(args):
    linux_renderer = os.path.abspath(args.linux_renderer)
    if not os.path.isfile(linux_renderer) or not os.access(linux_renderer, os.X_OK):
        fail(f"the Linux renderer {linux_renderer} is missing: build the Linux tree "
             f"(cmake --build <linux-build> --target SorvelParityRender) or point the cache "
             f"variable SORVEL_LINUX_PARITY_RENDERER at it")

    work = os.path.abspath(args.work_dir)
    linux_folder, windows_folder = os.path.join(work, "linux"), os.path.join(work, "windows")
    for folder in (linux_folder, windows_folder):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)

    # JUCE on Linux connects to the display it is given; it needs none to process audio.
    linux_env = dict(os.environ, DISPLAY=":65000")
    run([linux_renderer, linux_folder], linux_env, 300, "the Linux renderer")

    # wine sees the build machine's root as drive Z:.
    run([args.wine_run, os.path.abspath(args.windows_renderer), "Z:" + windows_folder],
        dict(os.environ), 600, "the Windows renderer under wine")
    return linux_folder, windows_folder


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else 0.0


def delayed(signal, channels, latency):
    """Each channel of a planar signal shifted later by latency samples."""
    length = len(signal) // channels
    out = array.array("f", bytes(4 * len(signal)))
    for c in range(channels):
        start = c * length
        out[start + latency:start + length] = signal[start:start + length - latency]
    return out


def compare(linux_folder, windows_folder):
    linux_cases, windows_cases = read_manifest(linux_folder), read_manifest(windows_folder)
    if linux_cases != windows_cases:
        fail("the two renderers rendered different cases, expectations or latencies:\n"
             f"  Linux:   {linux_cases}\n  Windows: {windows_cases}")

    source = read_floats(os.path.join(linux_folder, "input.f32"))
    if source != read_floats(os.path.join(windows_folder, "input.f32")):
        fail("the two renderers made different inputs; the comparison would mean nothing")
    source_rms = rms(source)

    failures = []
    print(f"{'case':48} {'max |Linux - Windows|':>22} {'change vs input':>16}  expected")

    for name, expectation, latency in linux_cases:
        a = read_floats(os.path.join(linux_folder, name + ".f32"))
        b = read_floats(os.path.join(windows_folder, name + ".f32"))
        if len(a) != len(source) or len(b) != len(source):
            failures.append(f"{name}: output lengths {len(a)} (Linux) and {len(b)} (Windows), expected {len(source)}")
            continue

        if not all(math.isfinite(v) for v in a) or not all(math.isfinite(v) for v in b):
            failures.append(f"{name}: an output is not finite")
            continue

        worst, at = 0.0, 0
        for i, (x, y) in enumerate(zip(a, b)):
            d = abs(x - y)
            if d > worst:
                worst, at = d, i

        reference = delayed(source, 2, latency)
        change = rms([x - y for x, y in zip(a, reference)]) / source_rms
        dry_error = max(abs(x - y) for x, y in zip(a, reference))

        print(f"{name:48} {worst:22.3e} {change:16.4f}  {expectation}")

        if worst > TOLERANCE:
            channel, sample = divmod(at, len(source) // 2)
            failures.append(f"{name}: Linux and Windows differ by {worst:.3e} at channel {channel}, sample {sample} "
                            f"({a[at]!r} and {b[at]!r}); the limit is {TOLERANCE:g}")
        if expectation == "wet" and change < WET_MARGIN:
            failures.append(f"{name}: the output is hardly changed from the input ({change:.4f} of its RMS, "
                            f"at least {WET_MARGIN} expected): the wet path did not run")
        if expectation == "dry" and dry_error > DRY_TOLERANCE:
            failures.append(f"{name}: a dry case changed its input by up to {dry_error:.3e}")

    for failure in failures:
        print(f"compare_renders: FAIL {failure}", file=sys.stderr)

    if failures:
        print(f"compare_renders: {len(failures)} failure(s) over {len(linux_cases)} cases")
        return 1

    print(f"compare_renders: {len(linux_cases)} cases agree within {TOLERANCE:g}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--linux-renderer")
    parser.add_argument("--windows-renderer")
    parser.add_argument("--wine-run")
    parser.add_argument("--work-dir")
    parser.add_argument("--compare", nargs=2, metavar=("LINUX-FOLDER", "WINDOWS-FOLDER"))
    args = parser.parse_args()

    if args.compare:
        return compare(*args.compare)

    if not all((args.linux_renderer, args.windows_renderer, args.wine_run, args.work_dir)):
        parser.error("--linux-renderer, --windows-renderer, --wine-run and --work-dir are needed to render")

    return compare(*render_both(args))


if __name__ == "__main__":
    sys.exit(main())
