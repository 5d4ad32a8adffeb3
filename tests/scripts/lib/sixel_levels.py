#!/usr/bin/env python3
"""A picture's colours as a sixel terminal shows them: each 8-bit channel goes in a sixel's
register as a percentage, (v * 100 + 127) / 255, and comes back as the terminal turns that
into 8 bits: "sixel2png" (libsixel: the nearest 8-bit value) or "xterm" (16 bits, of which
the X server keeps the top 8).

Usage: sixel_levels.py sixel2png|xterm IN OUT (any format ImageMagick reads and writes)
"""
import subprocess
import sys


def level(v, terminal):
    p = (v * 100 + 127) // 255
    if terminal == "xterm":
        return (p * 65535 // 100) >> 8
    return (p * 255 + 50) // 100


def main():
    terminal, src, dst = sys.argv[1:4]
    size = subprocess.run(["identify", "-format", "%wx%h", src], check=True,
                          capture_output=True).stdout.decode()
    raw = subprocess.run(["convert", src, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    table = bytes(level(v, terminal) for v in range(256))
    subprocess.run(["convert", "-size", size, "-depth", "8", "rgb:-", dst], check=True,
                   input=raw.translate(table))


if __name__ == "__main__":
    main()
