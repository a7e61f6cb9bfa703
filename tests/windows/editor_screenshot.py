#!/usr/bin/python3
"""The editor under wine, as a person sees it: runs EditorWindowHost (a Win32 host window
with the plug-in's editor in it, which never asks the window to repaint until its last
step) through wine-run.sh, and takes a screenshot of wine's X screen with ImageMagick's
import at each of the host's steps:

- editor-open: the splash overlay's time is over;
- tilt-set: the host has set the tilt with the editor open;
- redrawn: the host has made the whole window paint afresh.

Checks that the background picture is where the editor's window is, with the splash overlay
gone; that the host's change reached the window (the first two shots differ); and that the
window showed its current state by itself (the last two shots agree over the whole editor).
Then lets the host close the editor and the instance, and checks that it did so cleanly.

    editor_screenshot.py --wine-run wine-run.sh --host EditorWindowHost.exe
                         --picture resources/background.png --screenshot OUT.png

The shots are kept as OUT-editor-open.png, OUT-tilt-set.png and OUT-redrawn.png.
"""

import argparse
import os
import queue
import signal
import subprocess
import sys
import tempfile
import threading
import time

EDITOR_WIDTH, EDITOR_HEIGHT = 700, 193

# Editor areas where no control draws, so the picture shows as it is: left of the splash
# overlay's reach, and right of it, where the splash has gone by the time of the shot.
PICTURE_AREAS = [(280, 30, 50, 65), (545, 135, 20, 25), (640, 140, 40, 20)]

# Per colour channel: the picture is drawn unscaled, so only rounding may differ.
TOLERANCE = 1

# Per colour channel, between the window as it painted itself and as it paints afresh: a
# repaint of part of the window may shade the anti-aliased edges of a shape a few levels
# differently from a paint of the whole. A state the window failed to show differs by far
# more: other text, a knob elsewhere.
REPAINT_TOLERANCE = 16

# The picture is nearly flat, so the areas above cannot tell a window a few pixels off. Its
# outermost two pixels all round, which no control reaches, pin the editor down: they must
# be the picture, and the two pixels outside them on the screen must not be.
EDGE_WIDTH = 2


def fail(message):
    print(f"editor_screenshot: FAIL {message}", file=sys.stderr, flush=True)
    sys.exit(1)


class Image:
    """8-bit RGB pixels of any picture ImageMagick's convert reads."""

    def __init__(self, path):
        try:
            data = subprocess.run(["convert", path, "-depth", "8", "-type", "TrueColor", "ppm:-"],
                                  check=True, stdout=subprocess.PIPE, timeout=60).stdout
        except (OSError, subprocess.SubprocessError) as error:
            fail(f"cannot read {path}: {error}")
        # Binary PPM: "P6", width, height, maximum value, each followed by one white-space byte.
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        if fields[0] != b"P6" or fields[3] != b"255":
            fail(f"{path}: unexpected picture format")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[at + 1:]

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return self.pixels[i:i + 3]


def near(a, b, tolerance=TOLERANCE):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def stop_group(process):
    """Ends a process started in a group of its own, and all that it started there."""
    for sig, grace in ((signal.SIGTERM, 10), (signal.SIGKILL, None)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            break
        try:
            process.wait(timeout=grace)
            break
        except subprocess.TimeoutExpired:
            continue
    process.wait()


class HostProcess:
    """The Windows host under wine-run.sh, its output read line by line on a thread."""

    def __init__(self, command):
        print("editor_screenshot: running " + " ".join(command), flush=True)
        # A group of its own, so that a hung run can be stopped with its wine and X server.
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, errors="replace", start_new_session=True)
        self.lines = queue.Queue()
        self.output = []
        self.ended = False   # the end of the output has been read
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait_for_line(self, prefix, timeout):
        """The first output line starting with prefix; None if the program ends or the time
        runs out first."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return None
            if line is None:
                self.ended = True
                return None
            self.output.append(line)
            print(f"  | {line}", flush=True)
            if line.startswith("FAIL"):
                return None
            if line.startswith(prefix):
                return line

    def finish(self, timeout):
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            stop_group(self.process)
            return None
        # The rest of the output; a process that wine left behind may hold the pipe open.
        while not self.ended:
            try:
                line = self.lines.get(timeout=10)
            except queue.Empty:
                break
            if line is None:
                break
            self.output.append(line)
            print(f"  | {line}", flush=True)
        return code


def check_picture(shot, picture, left, top):
    problems = []

    if left < 0 or top < 0 or left + EDITOR_WIDTH > shot.width or top + EDITOR_HEIGHT > shot.height:
        return [f"the editor at {left},{top} is not wholly on the {shot.width}x{shot.height} screen"]

    for (x0, y0, width, height) in PICTURE_AREAS:
        differing = [(x, y) for y in range(y0, y0 + height) for x in range(x0, x0 + width)
                     if not near(shot.at(left + x, top + y), picture.at(x, y))]
        if differing:
            x, y = differing[0]
            problems.append(f"picture area at {x0},{y0} ({width}x{height}): {len(differing)} pixel(s) differ, "
                            f"first at editor {x},{y}: screen {tuple(shot.at(left + x, top + y))}, "
                            f"picture {tuple(picture.at(x, y))}")

    for side, inside, outside in edge_bands():
        on_screen = [(x, y) for x, y in outside if 0 <= left + x < shot.width and 0 <= top + y < shot.height]
        differing = sum(1 for x, y in inside if not near(shot.at(left + x, top + y), picture.at(x, y)))
        if differing:
            problems.append(f"{side} edge: {differing} of its {len(inside)} pixels are not the picture")
        # Outside pixels compared with the nearest picture pixel: they would match if the
        # editor sat further out than reported.
        clamp = lambda v, high: min(max(v, 0), high - 1)
        like_picture = sum(1 for x, y in on_screen
                           if near(shot.at(left + x, top + y), picture.at(clamp(x, EDITOR_WIDTH), clamp(y, EDITOR_HEIGHT))))
        if on_screen and like_picture > len(on_screen) // 10:
            problems.append(f"{side} edge: {like_picture} of the {len(on_screen)} pixels outside the editor look "
                            f"like the picture; the editor is not where the host window says")

    return problems


def edge_bands():
    """(side, pixels just inside the editor, pixels just outside it), in editor coordinates."""
    w, h, e = EDITOR_WIDTH, EDITOR_HEIGHT, EDGE_WIDTH
    band = lambda xs, ys: [(x, y) for y in ys for x in xs]
    return [
        ("top", band(range(w), range(e)), band(range(w), range(-e, 0))),
        ("bottom", band(range(w), range(h - e, h)), band(range(w), range(h, h + e))),
        ("left", band(range(e), range(h)), band(range(-e, 0), range(h))),
        ("right", band(range(w - e, w), range(h)), band(range(w, w + e), range(h))),
    ]


STEPS = ("editor-open", "tilt-set", "redrawn")


def differing_pixels(first, second, left, top, tolerance=TOLERANCE):
    """Editor pixels (in editor coordinates) where two shots of the screen differ."""
    return [(x, y) for y in range(EDITOR_HEIGHT) for x in range(EDITOR_WIDTH)
            if not near(first.at(left + x, top + y), second.at(left + x, top + y), tolerance)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--host", required=True, help="EditorWindowHost.exe")
    parser.add_argument("--picture", required=True, help="the editor's background picture")
    parser.add_argument("--screenshot", required=True, help="where to keep the screenshots (PNG; the step is added)")
    args = parser.parse_args()

    picture = Image(args.picture)
    if picture.width < EDITOR_WIDTH or picture.height < EDITOR_HEIGHT:
        fail(f"the picture is {picture.width}x{picture.height}, smaller than the editor")

    stem = os.path.splitext(os.path.abspath(args.screenshot))[0]
    shot_paths = {step: f"{stem}-{step}.png" for step in STEPS}
    os.makedirs(os.path.dirname(stem), exist_ok=True)
    for path in shot_paths.values():
        if os.path.exists(path):
            os.remove(path)

    problems = []
    report = None
    with tempfile.TemporaryDirectory(prefix="editor_screenshot.") as folder:
        # wine sees the build machine's root as drive Z:.
        host = HostProcess([args.wine_run, os.path.abspath(args.host), "Z:" + folder.replace("/", "\\")])

        for step in STEPS:
            line = host.wait_for_line(step, timeout=90)
            if line is None:
                problems.append(f"the host never reported the step {step}")
                break
            if step == "editor-open":
                fields = line.split()
                if len(fields) != 6 or not all(v.lstrip("-").isdigit() for v in fields[1:5]):
                    problems.append(f"cannot read the host's report {line!r} (position, size and X display expected)")
                    break
                left, top, width, height = (int(v) for v in fields[1:5])
                display = fields[5]
                report = (left, top)
                if (width, height) != (EDITOR_WIDTH, EDITOR_HEIGHT):
                    problems.append(f"the editor's window is {width}x{height}, expected {EDITOR_WIDTH}x{EDITOR_HEIGHT}")
            try:
                subprocess.run(["import", "-display", display, "-window", "root", shot_paths[step]],
                               check=True, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            except (OSError, subprocess.SubprocessError) as error:
                problems.append(f"no screenshot of display {display} at {step}: {error}")
                break
            open(os.path.join(folder, step), "w").close()

        # Whatever became of the screenshots, the host closes the editor and the instance.
        for step in STEPS:
            open(os.path.join(folder, step), "w").close()
        code = host.finish(timeout=60)

    if code is None:
        problems.append("the host did not finish after closing its editor")
    elif code != 0 or not any(line == "editor closed" for line in host.output):
        problems.append(f"the host did not close the editor and the instance cleanly (exit code {code})")

    if report is not None and all(os.path.exists(path) for path in shot_paths.values()):
        print(f"editor_screenshot: screenshots {stem}-*.png; editor at {report[0]},{report[1]} on display {display}")
        shots = {step: Image(path) for step, path in shot_paths.items()}
        problems += check_picture(shots["tilt-set"], picture, *report)

        if not differing_pixels(shots["editor-open"], shots["tilt-set"], *report):
            problems.append("the window did not change when the host set the tilt")

        stale = differing_pixels(shots["tilt-set"], shots["redrawn"], *report, REPAINT_TOLERANCE)
        if stale:
            xs, ys = [x for x, _ in stale], [y for _, y in stale]
            problems.append(f"the window did not show its current state by itself: {len(stale)} pixel(s) changed "
                            f"when the host had it repaint, within editor {min(xs)},{min(ys)} to {max(xs)},{max(ys)}")

    for problem in problems:
        print(f"editor_screenshot: FAIL {problem}", file=sys.stderr)

    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
