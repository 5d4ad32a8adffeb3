#!/usr/bin/env python3
"""Writes the example files of examples/: original art, tunes and scenes for ansiscope.

Run it from anywhere: python3 examples/generate.py. The .ans files are committed; this
script is how they were made and how to change them.
"""
import os

ESC = b"\x1b"
CTRL_N = b"\x0e"
HERE = os.path.dirname(os.path.abspath(__file__))


def csi(text):
    return ESC + b"[" + text.encode("ascii")


def sgr(*values):
    return csi(";".join(str(v) for v in values) + "m")


def goto(row, column):
    return csi(f"{row};{column}H")


def pause(ms):
    return csi(f"{ms}P")


def music(text):
    return ESC + b"[M" + text.encode("ascii") + CTRL_N


def gfx(command):
    """One graphics command: ESC [ G, the parameters and the letter."""
    return ESC + b"[G" + command.encode("ascii")


def cp437(text):
    return text.encode("cp437")


# Box drawing and shading, by name.
DH, DV, DTL, DTR, DBL, DBR = "═", "║", "╔", "╗", "╚", "╝"
SH, SV, STL, STR, SBL, SBR = "─", "│", "┌", "┐", "└", "┘"
LIGHT, MEDIUM, DARK, FULL = "░", "▒", "▓", "█"
UPPER, LOWER = "▀", "▄"
FACE = b"\x02"  # the filled smiling face of CP437

# A 5-row block font for the banner: '#' is a full block.
BANNER_FONT = {
    "A": [" ## ", "#  #", "####", "#  #", "#  #"],
    "N": ["#  #", "## #", "# ##", "#  #", "#  #"],
    "S": [" ###", "#   ", " ## ", "   #", "### "],
    "I": ["###", " # ", " # ", " # ", "###"],
    "C": [" ###", "#   ", "#   ", "#   ", " ###"],
    "O": [" ## ", "#  #", "#  #", "#  #", " ## "],
    "P": ["### ", "#  #", "### ", "#   ", "#   "],
    "E": ["####", "#   ", "### ", "#   ", "####"],
}


def banner_rows(word):
    rows = []
    for r in range(5):
        rows.append(" ".join(BANNER_FONT[ch][r] for ch in word))
    return rows


def box(top, left, height, width, double=True):
    """A box outline drawn with cursor positioning, in the current colours."""
    h, v, tl, tr, bl, br = (DH, DV, DTL, DTR, DBL, DBR) if double else (SH, SV, STL, STR, SBL, SBR)
    out = goto(top, left) + cp437(tl + h * (width - 2) + tr)
    for r in range(top + 1, top + height - 1):
        out += goto(r, left) + cp437(v) + goto(r, left + width - 1) + cp437(v)
    out += goto(top + height - 1, left) + cp437(bl + h * (width - 2) + br)
    return out


# ---- the tune -------------------------------------------------------------------------
# A bright little march in two phrases; the second answers the first an octave up.
TUNE = (
    "T150 L8 MN O4"
    " E G A4 G E D4 C D E G E4. P8"
    " E G A >C >D4 >C A G4 E D C4. P8"
    " ML G16 A16 B16 >C16 MN >E >D >C A G4 A G E4 D4 MS C C C4"
)

LULLABY = "T96 L4 O3 MLE8 G8 >C2 B8 A8 G2 MN E8 F8 G A8 G8 F E2 P4 MS C8 C8 C2"


# ---- the graphics scene -----------------------------------------------------------------
def night_scene(step_ms=250):
    """A village under the moon, drawn with every graphics command (fits EGA's 350 rows).

    Slots a command does not fill keep what the last command left there while no plain
    character comes between two sequences, so flags in slot 6 are always written out.
    """
    s = b""
    s += gfx("1m") + gfx("0;0;639;479;0;0B")          # sky: a bar in blue (EGA clips it)
    s += gfx("60;15r")                                    # stars in white
    s += gfx("40r") + gfx(f"{step_ms}P")                  # and some in random colours
    s += gfx("14m") + gfx("540;60;32O") + gfx("540;60;14F")   # the moon, filled
    s += gfx("1m") + gfx("556;52;26O") + gfx("562;56;1F")     # a crescent cut out of it
    s += gfx(f"{step_ms}P")
    s += gfx("2m") + gfx("0;250;639;479;0;0B")          # the meadow
    s += gfx("10m")
    for x in range(0, 640, 40):                           # tufts of grass
        s += gfx(f"{x};262;{x + 10};252L")
    s += gfx(f"{step_ms}P")
    for i, (x, colour) in enumerate([(60, 6), (210, 4), (360, 5)]):   # houses with a side and top
        s += gfx(f"{colour}m") + gfx(f"{x};180;{x + 100};250;14;1B")
        s += gfx("12m") + gfx(f"{x};180;{x + 50};140L") + gfx(f"{x + 50};140;{x + 100};180L")
        s += gfx("14m") + gfx(f"{x + 20};200;{x + 40};220R") + gfx(f"{x + 30};210;14F")
        s += gfx(f"{x + 60};200;{x + 80};220R") + gfx(f"{x + 70};210;14F")
        s += gfx(f"{x + 45};215;{x + 45};250L")
        s += gfx(f"{step_ms}P")
    for r, colour in zip(range(110, 80, -6), (12, 14, 10, 11, 9)):   # a rainbow of arcs
        s += gfx(f"{colour}m") + gfx(f"560;250;0;180;{r}A")
    s += gfx(f"{step_ms}P")
    s += gfx("9m") + gfx("520;310;0;360;90;22E") + gfx("520;310;9F")   # a pond
    s += gfx("11m") + gfx("520;310;200;340;60;12E")                    # a ripple on it
    s += gfx("300;120;14p") + gfx("306;126;14p") + gfx("312;118;14p")  # fireflies
    s += gfx(f"{step_ms}P")
    s += gfx("506;26;574;94S")                           # save the moon...
    for x in (40, 140):
        s += gfx(f"{x};20;1I") + gfx("120P") + gfx(f"{x};20;1I")   # ...and make it flicker by xor
    s += gfx("460;120;0I")                               # a reflection copied over the hills
    s += gfx("460;120;4I")                               # inverted copy on top of it
    s += gfx(f"{step_ms}P")
    s += gfx("16;16;236;96;0;0V") + gfx("C")           # a framed sign in its own clipped viewport
    s += gfx("15m") + gfx("0;0;220;80R") + gfx("3;3;217;77R")
    s += gfx("13m") + gfx("110;40;60;0;120;50E") + gfx("14m") + gfx("110;40;30O")
    s += gfx("110;40;14F")
    return s


# ---- text parts -----------------------------------------------------------------------------
def title_screen():
    s = sgr(0) + csi("2J")
    s += sgr(1, 36, 44) + box(1, 1, 9, 80)
    s += sgr(0, 44) + b"".join(goto(r, 2) + b" " * 78 for r in range(2, 9))
    for i, row in enumerate(banner_rows("ANSISCOPE")):
        s += goto(3 + i, 6) + sgr(1, 33, 44)
        s += cp437(row.replace("#", FULL))
    s += goto(4, 50) + sgr(0, 37, 44) + b"PC text, sound and graphics"
    s += goto(6, 50) + sgr(1, 37, 44) + b"an ANSI art viewer"
    return s


def colour_table(top):
    s = goto(top, 3) + sgr(0, 37) + b"colours "
    for n in range(8):
        s += sgr(0, 30 + n) + cp437(FULL * 3) + sgr(1, 30 + n) + cp437(FULL * 3)
    s += goto(top + 1, 3) + sgr(0, 37) + b"shading "
    for n in range(1, 8):
        s += sgr(0, 30 + n, 40) + cp437(LIGHT + MEDIUM + DARK) + sgr(1, 30 + n, 40) + cp437(FULL)
        s += sgr(0, 30 + n, 40 + (n % 7) + 0) + cp437(LOWER)
    s += sgr(0)
    s += goto(top + 2, 3) + sgr(0, 37) + b"blink   " + sgr(5, 1, 31) + b"* new *" + sgr(0)
    s += b"  " + sgr(7) + b" reverse " + sgr(0) + b"  " + sgr(1, 30) + b"dark grey" + sgr(0)
    return s


def info_box(top):
    lines = [
        "Escape sequences move the cursor and set the colours;",
        "ESC [ M plays music on the PC speaker in the background;",
        "ESC [ G draws lines, circles, bars and fills on EGA/VGA.",
    ]
    s = sgr(0, 36) + box(top, 3, len(lines) + 2, 62, double=False)
    for i, line in enumerate(lines):
        s += goto(top + 1 + i, 5) + sgr(0, 37) + line.encode("ascii")
    return s


def walker(row, start, end, ms=45):
    """A face walking along a row, leaving a trail: cursor moves, save/restore, pauses."""
    s = goto(row, start) + sgr(0, 33)
    for col in range(start, end):
        s += csi("s") + sgr(1, 33) + FACE + pause(ms) + csi("u")
        s += sgr(0, 34) + cp437(LIGHT)
    s += sgr(1, 33) + FACE + sgr(0)
    return s


def footer():
    # Column 80 of the bottom row is never written: the teletype would wrap and scroll.
    text = b"  ansiscope - PC speaker music and EGA/VGA graphics in ANSI files"
    return goto(25, 1) + sgr(0, 30, 47) + text.ljust(79) + sgr(0) + goto(23, 1)


def sauce(data, title, author, group, date, comments=(), width=80, rows=25):
    """The file with a SAUCE record after a Ctrl-Z: the description art editors append,
    which the viewer stops short of and --info shows. Flags 0: legacy spacing and aspect,
    no iCE colours, so it changes nothing about how the file is shown."""
    def field(text, size):
        return text.encode("cp437").ljust(size, b" ")[:size]
    out = data + b"\x1a"
    if comments:
        out += b"COMNT" + b"".join(field(line, 64) for line in comments)
    out += b"SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + field(date, 8)
    out += len(data).to_bytes(4, "little") + bytes([1, 1])      # character, ANSi
    out += width.to_bytes(2, "little") + rows.to_bytes(2, "little") + bytes(4)
    out += bytes([len(comments), 0]) + b"IBM VGA".ljust(22, b"\0")
    return out


# ---- the files ------------------------------------------------------------------------------
def demo():
    s = music(TUNE)                       # plays in the background from the first byte
    s += night_scene() + gfx("1500P")
    s += title_screen()                   # the first text sequence leaves graphics mode
    s += colour_table(11) + info_box(15)
    s += walker(21, 3, 78) + footer()
    s += music("")                        # an empty piece: wait for the tune to end
    return s


def colours():
    s = sgr(0) + csi("2J") + sgr(1, 37) + b"The sixteen colours and the attributes\r\n\r\n"
    for bg in range(8):
        for fg in range(8):
            s += sgr(0, 30 + fg, 40 + bg) + b" Aa" + sgr(1, 30 + fg, 40 + bg) + b"Aa "
        s += sgr(0) + b"\r\n"
    s += b"\r\n" + colour_table(12) + goto(16, 1)
    s += sgr(0, 37) + b"A gradient: "
    for n in (4, 6, 2, 3, 1, 5):
        s += sgr(0, 30 + n) + cp437(LIGHT + MEDIUM + DARK + FULL) + sgr(1, 30 + n) + \
            cp437(FULL + DARK + MEDIUM + LIGHT)
    s += sgr(0) + b"\r\n"
    return s


def music_file():
    s = sgr(0) + csi("2J") + sgr(1, 36) + b"Two tunes, one after the other.\r\n" + sgr(0)
    s += b"The first plays while this text appears; the second waits for it.\r\n"
    s += b"Press Esc to cut a tune short.\r\n\r\n"
    s += music(TUNE) + sgr(1, 33) + b"Now playing: a march.\r\n" + sgr(0)
    s += music(LULLABY) + sgr(1, 35) + b"Now playing: a lullaby.\r\n" + sgr(0)
    s += music("")
    s += b"Done.\r\n"
    return s


def graphics_file():
    return sgr(0) + csi("2J") + night_scene(step_ms=400) + gfx("2000P")


def bouncing_ball(top, left, bottom, right, steps, ms=20):
    """A ball bouncing inside a box, moved one cell at a time with the relative cursor
    moves; save and restore keep its place, and it changes colour at every bounce,
    leaving a dim trail."""
    colours = (33, 36, 32, 35, 31, 34)
    x, y, dx, dy, c = left, top, 1, 1, 0
    s = goto(y, x) + csi("s")
    for _ in range(steps):
        if not left <= x + dx <= right:
            dx, c = -dx, c + 1
        if not top <= y + dy <= bottom:
            dy, c = -dy, c + 1
        s += csi("u") + sgr(1, 30) + cp437("∙") + csi("u")  # a dim trail where it was
        s += csi("1B" if dy > 0 else "1A") + csi("1C" if dx > 0 else "1D")
        x, y = x + dx, y + dy
        s += csi("s") + sgr(1, colours[c % len(colours)]) + cp437("■") + pause(ms)
    return s + sgr(0)


def animation_file():
    s = sgr(0) + csi("2J") + sgr(1, 37) + b"Bouncing along\r\n" + sgr(0)
    s += box(3, 1, 12, 80)
    for frame in range(3):
        s += walker(6 + frame * 3, 3, 78, ms=30)
    s += sgr(0, 36) + box(16, 1, 9, 80, double=False)
    s += bouncing_ball(17, 2, 23, 79, steps=220)
    s += goto(25, 1)
    return s


def tall_file():
    """A drawing 100 rows tall, drawn top to bottom as BBS art is: the night sky at the
    top, a lighthouse down the middle, rocks and the sea at the bottom. Every row is 80
    cells wide, so the cursor wraps on its own. On a 25-row screen the top scrolls away;
    --canvas=full and the scrollback keep it."""
    s = sgr(0) + csi("2J")
    for row in range(100):
        if row < 78:
            # The sky: black, then blue towards the horizon; stars thin out as it lightens.
            bg = 40 if row < 40 else 44
            def sky(columns):
                out = b""
                for c in columns:
                    star = (row * 7 + c * 13) % (23 if row < 40 else 61) == 0
                    glyph = "*" if star and c % 5 == 0 else "·" if star else " "
                    out += sgr(1, 37 if c % 2 else 33, bg) + cp437(glyph)
                return out
            line = sky(range(34))
            if row < 6:
                lamp = (" " * 4 + FULL * 4 + " " * 4) if row % 2 else ("─" * 4 + "▓▓▓▓" + "─" * 4)
                line += sgr(1, 33, bg) + cp437(lamp)
            else:
                red = (row // 6) % 2 == 1
                line += sgr(0, 31 if red else 37, bg) + cp437(DV) + \
                    sgr(1 if not red else 0, 31 if red else 37, 41 if red else 47) + cp437(FULL * 10) + \
                    sgr(0, 31 if red else 37, bg) + cp437(DV)
            line += sky(range(46, 80))
        elif row < 84:
            # Rocks at the foot of the tower.
            width = 20 + (row - 78) * 8
            left = (80 - width) // 2
            line = sgr(0, 34, 44) + cp437(" " * left) + sgr(0, 33, 40) + \
                cp437((DARK + MEDIUM) * (width // 2)) + sgr(0, 34, 44) + cp437(" " * (80 - left - width))
        else:
            wave = "≈~" if row % 2 else "~≈"
            line = sgr(1 if row % 3 else 0, 36, 44) + cp437(wave * 40)
        s += line
    return s + sgr(0) + csi("2K") + sgr(1, 37) + b"The end of a tall drawing." + sgr(0)


def main():
    files = {
        "demo.ans": sauce(demo(), "ansiscope demo", "ansiscope developers", "ansiscope",
                          "20261224", comments=("Night scene, title, colours and a march:",
                                                "every extension of the viewer in one file.")),
        "colours.ans": colours(),
        "music.ans": music_file(),
        "graphics.ans": graphics_file(),
        "animation.ans": animation_file(),
        "tall.ans": tall_file(),
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
