#!/usr/bin/env python3
"""Writes the editor's background picture, resources/background.png.

A 707 x 196 RGB picture (8 bits per channel, no alpha, not interlaced): a smooth
vertical warm dark-grey gradient from 0x4d4b49 in the top row to 0x383736 in the
bottom row, darkening fastest in the middle rows, with a fine noise of one level per
channel (a random dither between the two levels nearest the gradient). 600 dots per
inch, gamma and chromaticity chunks, one image-data chunk.

Run by hand after a change; the output is committed, so the build needs no Python.
Standard library only. The noise comes from a fixed-seed generator of our own, so the
same script always writes the same bytes.

    python3 resources/make_background.py [output.png]
"""

import math
import os
import struct
import sys
import zlib

WIDTH = 707
HEIGHT = 196
TOP = (0x4D, 0x4B, 0x49)
BOTTOM = (0x38, 0x37, 0x36)
DOTS_PER_METRE = 23622          # 600 dots per inch
NOISE_SEED = 0x50F7E1


class XorShift32:
    """Tiny deterministic generator, independent of Python's own random module."""

    def __init__(self, seed):
        self.state = (seed & 0xFFFFFFFF) or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def uniform(self):
        """A number in [0, 1)."""
        return (self.next() >> 8) / float(1 << 24)


def profile(t):
    """0 at the top, 1 at the bottom, steepest in the middle (a half cosine)."""
    return 0.5 - 0.5 * math.cos(math.pi * t)


def row_colour(y):
    t = profile(y / (HEIGHT - 1))
    return tuple(top + (bottom - top) * t for top, bottom in zip(TOP, BOTTOM))


def pixel_rows():
    rng = XorShift32(NOISE_SEED)
    for y in range(HEIGHT):
        base = row_colour(y)
        row = bytearray([0])   # filter type None: the noise makes prediction pointless
        for _ in range(WIDTH):
            for channel in base:
                # Random dither: each sample lands on one of the two levels around the
                # exact gradient value, which is the one-level noise and keeps the
                # gradient free of bands.
                row.append(max(0, min(255, math.floor(channel + rng.uniform()))))
        yield bytes(row)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes():
    ihdr = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)   # 8-bit RGB, no interlace
    gama = struct.pack(">I", 45455)                                  # gamma 1/2.2
    chrm = struct.pack(">8I",                                        # sRGB primaries, D65 white
                       31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)
    phys = struct.pack(">IIB", DOTS_PER_METRE, DOTS_PER_METRE, 1)
    idat = zlib.compress(b"".join(pixel_rows()), 9)

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", ihdr)
            + chunk(b"gAMA", gama)
            + chunk(b"cHRM", chrm)
            + chunk(b"pHYs", phys)
            + chunk(b"IDAT", idat)
            + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "background.png")
    data = png_bytes()
    with open(target, "wb") as f:
        f.write(data)
    print(f"{target}: {len(data)} bytes")


if __name__ == "__main__":
    main()
