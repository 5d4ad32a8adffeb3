#!/usr/bin/env python3
"""The images in what ansiscope wrote to a terminal that shows pictures, each with the place
it was drawn at: the picture's top-left cell is where the cursor was saved (ESC 7) and
restored (ESC 8), and a band of rows is drawn CSI n B below it.

Usage: pixel_stream.py STREAM CELL_HEIGHT OUTDIR [page]
Prints one line per image, in order: KIND FILE Y, where Y is the band's first pixel row in
the picture. With "page", the rows are counted down an endless page from the cursor's first
line instead (line feeds and CSI n A move it too; ESC 8 goes back to where ESC 7 was), as an
art file's picture is written down the terminal a screenful at a time. Sixel images are written as they came (FILE.six, for sixel2png); kitty images
are decoded here from their base64, zlib-deflated 24-bit RGB into FILE.ppm; iTerm2 images
are their PNG files. Exit 1 when the stream holds an image it cannot read.
"""
import base64
import re
import sys
import zlib

TOKEN = re.compile(
    rb"\x1b7|\x1b8|\x1b\[(\d*)B|\x1b\[(\d*)A|\n|(\x1bP[0-9;]*q.*?\x1b\\)|\x1b_G([^;\x1b]*)(?:;([^\x1b]*))?\x1b\\"
    rb"|\x1b\]1337;File=([^:]*):([^\x07]*)\x07",
    re.S)


def main():
    stream_path, cell_height, outdir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    page = len(sys.argv) > 4 and sys.argv[4] == "page"
    data = open(stream_path, "rb").read()
    row = 0
    saved = 0
    count = 0
    kitty = None  # the image being sent in chunks: keys, payload, row
    for m in TOKEN.finditer(data):
        text = m.group(0)
        if text == b"\x1b7":
            saved = row if page else 0
            row = saved
        elif text == b"\x1b8":
            row = saved
        elif text == b"\n":
            row += 1 if page else 0
        elif m.group(1) is not None:
            row += int(m.group(1) or b"1")
        elif m.group(2) is not None:
            row -= int(m.group(2) or b"1") if page else 0
        elif m.group(3) is not None:
            name = "%s/%04d.six" % (outdir, count)
            open(name, "wb").write(m.group(3))
            print("sixel %s %d" % (name, row * cell_height))
            count += 1
        elif m.group(4) is not None:
            keys = dict(kv.split(b"=", 1) for kv in m.group(4).split(b",") if b"=" in kv)
            if keys.get(b"a") == b"T":
                kitty = {"keys": keys, "payload": b"", "row": row}
            if kitty is None or keys.get(b"a") == b"d":
                continue
            kitty["payload"] += m.group(5) or b""
            if keys.get(b"m", b"0") == b"0":
                k = kitty["keys"]
                width, height = int(k[b"s"]), int(k[b"v"])
                raw = base64.b64decode(kitty["payload"])
                if k.get(b"o") == b"z":
                    raw = zlib.decompress(raw)
                if k.get(b"f") != b"24" or len(raw) != width * height * 3:
                    sys.exit("kitty image %d: %d bytes for %dx%d" % (count, len(raw), width, height))
                name = "%s/%04d.ppm" % (outdir, count)
                with open(name, "wb") as f:
                    f.write(b"P6\n%d %d\n255\n" % (width, height))
                    f.write(raw)
                print("kitty %s %d" % (name, kitty["row"] * cell_height))
                count += 1
                kitty = None
        elif m.group(6) is not None:
            name = "%s/%04d.png" % (outdir, count)
            open(name, "wb").write(base64.b64decode(m.group(7)))
            print("iterm %s %d" % (name, row * cell_height))
            count += 1


if __name__ == "__main__":
    main()
