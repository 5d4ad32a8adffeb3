"""Writes COUNT small generated art files into OUT_DIR (art00000.ans, ...): rows of
colours and block characters, the same bytes for the same COUNT every time.
  usage: many_art.py OUT_DIR COUNT [--rows MIN MAX] [--blink] [--tunes-and-graphics] [--sauce]
--blink adds blinking attributes; --tunes-and-graphics gives every fourth file a tune and
every seventh a graphics command, so that each output has something to record; --sauce
gives every other file a SAUCE record (title, author, group, date, a comment)."""
import argparse
import random

parser = argparse.ArgumentParser()
parser.add_argument("out_dir")
parser.add_argument("count", type=int)
parser.add_argument("--rows", type=int, nargs=2, default=(20, 60))
parser.add_argument("--blink", action="store_true")
parser.add_argument("--tunes-and-graphics", action="store_true")
parser.add_argument("--sauce", action="store_true")
args = parser.parse_args()


def sauce(n, rows):
    """Ctrl-Z, a comment block of one line and a SAUCE record of ANSi art."""
    field = lambda text, size: text.encode("cp437").ljust(size, b" ")[:size]
    record = (b"SAUCE00" + field(f"Generated piece {n}", 35) + field(f"artist {n % 37}", 20) +
              field(f"group {n % 11}", 20) + b"19%02d%02d%02d" % (90 + n % 10, 1 + n % 12, 1 + n % 28) +
              bytes(4) + bytes([1, 1]) + (80).to_bytes(2, "little") + rows.to_bytes(2, "little") +
              bytes(4) + bytes([1, 0]) + b"IBM VGA".ljust(22, b"\0"))
    return b"\x1a" + b"COMNT" + field(f"comment of piece {n}", 64) + record

blocks = bytes([0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xFE, 0x20])
attributes = (0, 1, 5) if args.blink else (0, 1)
for n in range(args.count):
    rnd = random.Random(n)
    s = bytearray(b"\x1b[0m\x1b[2J")
    if args.tunes_and_graphics and n % 4 == 1:
        s += b"\x1b[MT200L16" + bytes(rnd.choice(b"CDEFGAB") for _ in range(8)) + b"\x0e"
    if args.tunes_and_graphics and n % 7 == 3:
        s += b"\x1b[G%d;%d;%dO" % (rnd.randint(10, 600), rnd.randint(10, 300), rnd.randint(5, 60))
        s += b"\x1b[m"
    rows = rnd.randint(*args.rows)
    for _ in range(rows):
        col = 0
        while col < 79:
            s += b"\x1b[%d;%dm" % (rnd.choice(attributes), 30 + rnd.randrange(8))
            run = rnd.randint(1, 12)
            s += bytes(rnd.choice(blocks) for _ in range(min(run, 79 - col)))
            col += run
        s += b"\r\n"
    if args.sauce and n % 2 == 0:
        s += sauce(n, rows)
    with open(f"{args.out_dir}/art{n:05d}.ans", "wb") as f:
        f.write(s)
