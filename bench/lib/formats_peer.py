#!/usr/bin/env python3
"""ansiscope's pictures of the BBS formats next to ansilove's, pixel for pixel, with ansilove's
own 8x16 font (read back from its picture of the 256 glyphs) given to ansiscope.

Cases: files made here that both readers take the same way (PCBoard @X codes and text,
Tundra colours, Avatar/0 against ansilove's picture of the same file written as ANSI, since
ansilove reads no Avatar), the fixtures of tests/fixtures/formats whose codes ansilove
reads otherwise, and the full picture of "TEST" and 1,000 line ends. For each: the pixels
compared, the pixels and cells that differ, and why.
    usage: formats_peer.py BINARY SOURCE_DIR WORK_DIR
"""
import random
import struct
import subprocess
import sys
from pathlib import Path

BIN, SRC, WORK = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
FIXTURES = SRC / "tests" / "fixtures" / "formats"


def run(*args):
    subprocess.run([str(a) for a in args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def rgb(png):
    """The picture's size and its pixels as RGB bytes (ImageMagick reads any PNG)."""
    size = subprocess.run(["identify", "-format", "%w %h", str(png)], check=True,
                          capture_output=True, text=True).stdout.split()
    data = subprocess.run(["convert", str(png), "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
    return int(size[0]), int(size[1]), data


def ansilove_font():
    """ansilove's 8x16 glyphs as a raw 4096-byte font: its picture of 256 cells read back."""
    cells = WORK / "glyphs.bin"
    cells.write_bytes(b"".join(bytes((g, 0x0F)) for g in range(256)))
    run("ansilove", "-q", "-t", "bin", "-c", "16", "-o", WORK / "glyphs.png", cells)
    width, _, data = rgb(WORK / "glyphs.png")
    font = bytearray()
    for g in range(256):
        for y in range(16):
            bits = 0
            for x in range(8):
                at = (((g // 16) * 16 + y) * width + (g % 16) * 8 + x) * 3
                if data[at:at + 3] != b"\0\0\0":
                    bits |= 0x80 >> x
            font.append(bits)
    path = WORK / "ansilove8x16.raw"
    path.write_bytes(bytes(font))
    return path


def without_sauce(data):
    """The file without its SAUCE block: ansilove draws a Tundra file's record as cells."""
    at = data.rfind(b"SAUCE00")
    if at >= 0 and len(data) - at == 128:
        data = data[:at]
        if data.endswith(b"\x1a"):
            data = data[:-1]
    return data


def compare(name, ours_args, peer_args, why):
    ours, peer = WORK / (name + ".ours.png"), WORK / (name + ".peer.png")
    run(BIN, "--display=none", "--font=" + str(FONT), "--png=" + str(ours), *ours_args)
    run("ansilove", "-q", "-o", peer, *peer_args)
    ow, oh, od = rgb(ours)
    pw, ph, pd = rgb(peer)
    if (ow, oh) != (pw, ph):
        same_w, same_h = min(ow, pw), min(oh, ph)
    else:
        same_w, same_h = ow, oh
    differ = 0
    cells = set()
    for y in range(same_h):
        for x in range(same_w):
            a = (y * ow + x) * 3
            b = (y * pw + x) * 3
            if od[a:a + 3] != pd[b:b + 3]:
                differ += 1
                cells.add((x // 8, y // 16))
    compared = same_w * same_h
    size = "%dx%d" % (ow, oh) + ("" if (ow, oh) == (pw, ph) else " (ansilove %dx%d)" % (pw, ph))
    listed = ", ".join("%d,%d" % c for c in sorted(cells, key=lambda c: (c[1], c[0]))[:12])
    more = " ..." if len(cells) > 12 else ""
    print("%-26s %-26s %9d %8d %6d  %s%s" % (name, size, compared, differ, len(cells), listed, more))
    if why:
        print("%-26s %s" % ("", why))
    return differ


def common_pcboard(path):
    """@X codes with every digit, text, 80-column lines that wrap, @CLS@ once."""
    rnd = random.Random(26)
    hexd = "0123456789ABCDEF"
    text = "".join(chr(c) for c in range(0x21, 0x7F) if chr(c) != "@")
    out = bytearray(b"@X07junk before the clear\r\n@CLS@")
    for line in range(60):
        length = 80 if line % 7 == 3 else rnd.randint(20, 79)
        col = 0
        while col < length:
            if rnd.random() < 0.2:
                out += ("@X" + rnd.choice(hexd) + rnd.choice(hexd)).encode()
            run_length = min(length - col, rnd.randint(1, 8))
            out += bytes([rnd.choice(text.encode() + bytes([0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF]))]) * run_length
            col += run_length
        out += b"\r\n" if length < 80 else b""
    out += b"@X1Fend"
    path.write_bytes(bytes(out))


def common_tundra(path):
    """Characters in 24-bit colours set by codes 2, 4 and 6, no moves (ansilove's picture of a
    file with moves is a row short)."""
    rnd = random.Random(26)
    be = lambda v: struct.pack(">I", v)
    out = bytearray(b"\x18TUNDRA24")
    glyphs = [c for c in range(0x20, 0x100) if c not in (1, 2, 4, 6)]
    for _ in range(80 * 30):
        r = rnd.random()
        ch = rnd.choice(glyphs)
        if r < 0.15:
            out += bytes((2, ch)) + be(rnd.randrange(1 << 24))
        elif r < 0.3:
            out += bytes((4, ch)) + be(rnd.randrange(1 << 24))
        elif r < 0.4:
            out += bytes((6, ch)) + be(rnd.randrange(1 << 24)) + be(rnd.randrange(1 << 24))
        else:
            out.append(ch)
    path.write_bytes(bytes(out))


PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def avatar_as_ansi(avt):
    """An Avatar/0 file written again as ANSI escape sequences, by the codes' definitions
    (FSC-0025, FSC-0037): what ansilove, which reads no Avatar, draws for comparison."""
    out = bytearray()
    attr = 7
    i = 0

    def sgr(attr):
        fg, bg = attr & 15, (attr >> 4) & 7
        parts = ["0"] + (["1"] if fg & 8 else []) + (["5"] if attr & 0x80 else [])
        parts += ["3%d" % PC_TO_ANSI[fg & 7], "4%d" % PC_TO_ANSI[bg]]
        return b"\x1b[" + ";".join(parts).encode() + b"m"

    moves = {3: b"\x1b[A", 4: b"\x1b[B", 5: b"\x1b[D", 6: b"\x1b[C", 7: b"\x1b[K"}
    skipped = {9: 0, 10: 5, 11: 5, 12: 3, 13: 4, 14: 0}  # Avatar/0+: the arguments passed over
    while i < len(avt):
        c = avt[i]
        if c == 0x0C:
            attr = 3
            out += b"\x1b[2J\x1b[H" + sgr(attr)
            i += 1
        elif c == 0x19:
            out += bytes([avt[i + 1]]) * avt[i + 2]
            i += 3
        elif c == 0x08:
            out += b"\x1b[D"
            i += 1
        elif c == 0x16:
            code = avt[i + 1]
            if code == 1:
                attr = avt[i + 2] & 0x7F
                out += sgr(attr)
                i += 3
            elif code == 2:
                attr |= 0x80
                out += sgr(attr)
                i += 2
            elif code == 8:
                out += b"\x1b[%d;%dH" % (avt[i + 2], avt[i + 3])
                i += 4
            elif code in moves:
                out += moves[code]
                i += 2
            else:
                i += 2 + skipped.get(code, 0)
        else:
            out.append(c)
            i += 1
    return bytes(out)


def common_avatar(path):
    """^L, attributes, repeats, moves and text on lines that end in CR LF."""
    rnd = random.Random(26)
    out = bytearray(b"\x0c")
    text = bytes(range(0x21, 0x7F)) + bytes([0xB0, 0xB1, 0xB2, 0xDB])
    for line in range(1, 41):
        col = 0
        while col < 70:
            r = rnd.random()
            if r < 0.2:
                out += bytes((0x16, 1, rnd.randrange(128)))
            elif r < 0.3:
                n = rnd.randint(1, 9)
                out += bytes((0x19, rnd.choice(text), n))
                col += n
                continue
            elif r < 0.33:
                col = rnd.randint(1, 60)
                out += bytes((0x16, 8, line, col + 1))
            out.append(rnd.choice(text))
            col += 1
        out += b"\r\n"
    out += b"end"
    path.write_bytes(bytes(out))


FONT = ansilove_font()
print("ansilove's font read back from its own picture; ansiscope draws with it (--font)")
print("%-26s %-26s %9s %8s %6s  %s" % ("case", "picture", "pixels", "differ", "cells", "cells that differ (column,row)"))
total = 0
pcb = WORK / "common.pcb"
common_pcboard(pcb)
total += compare("PCBoard, common codes", ["--ice=on", pcb], ["-t", "pcb", pcb], "")
tnd = WORK / "common.tnd"
common_tundra(tnd)
total += compare("Tundra, 24-bit colours", [tnd], ["-t", "tnd", tnd], "")
avt = WORK / "common.avt"
common_avatar(avt)
(WORK / "common_avt.ans").write_bytes(avatar_as_ansi(avt.read_bytes()))
total += compare("Avatar/0, as ANSI there", [avt], ["-t", "ans", WORK / "common_avt.ans"], "")
lines = WORK / "lines.ans"
lines.write_bytes(b"TEST" + b"\r\n" * 1000)
total += compare("TEST + 1,000 line ends", ["--canvas=full", lines], ["-t", "ans", lines], "")
# Both with iCE colours: ansilove takes it from neither a BIN's SAUCE nor an XBin's header.
for name, kind, args in (("sauce80.bin", "bin", ["-c", "80", "-i"]), ("plain.xb", "xb", [])):
    total += compare(name + ", iCE", ["--ice=on", FIXTURES / name],
                     ["-t", kind] + args + [FIXTURES / name], "")
print("the files made to be read alike: %d pixels differ in all" % total)
print()
print("The fixtures, whose codes ansilove reads otherwise (the differences are ours by design):")
compare("art.pcb (fixture)", [FIXTURES / "art.pcb"], ["-t", "pcb", FIXTURES / "art.pcb"],
        "row 1: a tab to the next stop of 8 (ansilove: 8 columns on); row 2: @XC2 blinks "
        "without iCE (ansilove: always bright); rows 3-5: @POS:, @CLREOL@ and unknown @ macros "
        "(ansilove draws them as text, dropping the @); ansilove keeps a last row of spaces")
peer_tnd = WORK / "fixture.tnd"
peer_tnd.write_bytes(without_sauce((FIXTURES / "art.tnd").read_bytes()))
compare("art.tnd (fixture)", [FIXTURES / "art.tnd"], ["-t", "tnd", peer_tnd],
        "the moves: ansilove's picture ends a row short (row 3, the gradient, is cut off); "
        "cell 5,2: a code's character 01h drawn (ansilove leaves it out and writes Z there)")
(WORK / "fixture_avt.ans").write_bytes(avatar_as_ansi(without_sauce((FIXTURES / "art.avt").read_bytes())))
compare("art.avt (fixture)", [FIXTURES / "art.avt"], ["-t", "ans", WORK / "fixture_avt.ans"],
        "row 5 from column 23: ^V^G clears the rest of the line in red; ansilove does not carry "
        "out ESC [ K, its ANSI form")
