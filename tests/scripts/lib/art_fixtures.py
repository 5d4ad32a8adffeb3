#!/usr/bin/env python3
"""Small art files for the scripts' tests, made here (no one's art): an XBin with a palette
and an 8-line font of its own and a blinking cell, a Tundra file of thousands of 24-bit
colours, and a BIN of the default 160 columns.

Usage: art_fixtures.py OUTDIR [TUNDRA_ROWS]
Writes OUTDIR/art.xb, OUTDIR/art.tnd and OUTDIR/wide.bin.
"""
import struct
import sys


def xbin(path):
    columns, rows, height = 40, 12, 8
    flags = 1 | 2  # a palette, a font; the blink bit blinks
    palette = bytes(v for i in range(16) for v in ((i * 4) % 64, (63 - i * 3) % 64, (i * 11) % 64))
    # Glyph g: line y has the bits of (g * 7 + y * 13) % 256, so every glyph differs.
    font = bytes((g * 7 + y * 13) % 256 for g in range(256) for y in range(height))
    cells = bytearray()
    for r in range(rows):
        for c in range(columns):
            cells += bytes(((r * columns + c) * 5 % 256, (r * 16 + c) % 256))
    with open(path, "wb") as f:
        f.write(b"XBIN\x1a" + struct.pack("<HHBB", columns, rows, height, flags))
        f.write(palette + font + cells)


def tundra(path, rows):
    out = bytearray(b"\x18TUNDRA24")
    glyphs = [0xDB, 0xB0, 0xB1, 0xB2, 0xDC, 0xDF, 0xC4, 0xC5, ord("A"), ord("#"), 0x03, 0xCD]
    for r in range(rows):
        for c in range(80):
            fg = (c * 3) << 16 | (255 - r * 4) % 256 << 8 | (c * 7 + r) % 256
            bg = (r * 5) % 256 << 16 | (c * 2) << 8 | (200 - c) % 256
            out += bytes([6, glyphs[(r + c) % len(glyphs)]]) + struct.pack(">II", fg, bg)
    open(path, "wb").write(bytes(out))


def wide_bin(path):
    open(path, "wb").write(bytes([0xB1, 0x1E]) * 160 * 4)


def main():
    outdir = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    xbin(outdir + "/art.xb")
    tundra(outdir + "/art.tnd", rows)
    wide_bin(outdir + "/wide.bin")


if __name__ == "__main__":
    main()
