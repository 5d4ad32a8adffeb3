#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

feed_char and feed_bytes get the repository's own .ans files (fixtures and examples) behind
an adapter byte, music the music texts found in them, formats the binary art fixtures, plus
hand-made seeds for the edges: the longest notes, huge pauses, overlong parameter and music
texts, art headers at their bounds; archive gets small ZIP packs with every kind of hostile
member. Run it again when fixtures change.
"""
import hashlib
import io
import pathlib
import re
import struct
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
ESC = b"\x1b"
CTRL_N = b"\x0e"


def write(target, data):
    d = CORPUS / target
    d.mkdir(parents=True, exist_ok=True)
    (d / hashlib.sha1(data).hexdigest()[:16]).write_bytes(data)


def shown_files():
    for pattern in ("tests/fixtures/**/*.ans", "examples/*.ans"):
        for path in sorted(ROOT.glob(pattern)):
            yield path.read_bytes()


def graphics_command(letter, *params):
    letters = b"mCEOALRBFprVSIP"
    selector = len(letters) if letter is None else letters.index(letter)
    values = (list(params) + [0] * 6)[:6]
    return bytes([selector]) + struct.pack("<6h", *values)


def zip_pack(members):
    """A ZIP pack of (name, data, unix mode, method) members, with fixed dates."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data, mode, method in members:
            info = zipfile.ZipInfo(name, date_time=(1996, 1, 1, 0, 0, 0))
            info.compress_type = method
            info.create_system = 3  # Unix, so the mode counts
            info.external_attr = mode << 16
            z.writestr(info, data)
    return out.getvalue()


def archive_seeds():
    deflated, stored = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
    regular = 0o100644
    sauce = b"\x1a" + b"SAUCE00" + b"\0" * 87 + b"\x01" + b"\0" * 33
    plain = zip_pack([
        ("art.ans", b"\x1b[1;31mHello\x1b[0m\r\n" * 4, regular, deflated),
        ("FILE_ID.DIZ", b"a diz", regular, stored),
        ("sub/", b"", 0o040755, stored),
        ("sub/deep/inner.nfo", b"nfo " * 40, regular, deflated),
        ("setup.exe", b"MZ" + bytes(60), regular, stored),
        ("noext", b"sauce art" + sauce, regular, deflated),
    ])
    hostile = zip_pack([
        ("../escape.ans", b"up", regular, stored),
        ("/etc/absolute.ans", b"abs", regular, stored),
        ("link.ans", b"/etc/passwd", 0o120777, stored),
        ("dev.ans", b"", 0o020644, stored),
        ("fifo.ans", b"", 0o010644, stored),
        ("bomb.ans", b"A" * (1 << 20), regular, deflated),
        ("evil\x1b]0;t\x07.ans", b"ctl", regular, stored),
        ("after.ans", b"the end", regular, deflated),
    ])
    other_methods = zip_pack([
        ("b.ans", b"bzip2 " * 50, regular, zipfile.ZIP_BZIP2),
        ("l.ans", b"lzma " * 50, regular, zipfile.ZIP_LZMA),
    ])
    # Encrypted: the flag bit set in both headers of a plain member.
    encrypted = bytearray(zip_pack([("secret.ans", b"hidden", regular, stored)]))
    encrypted[6] |= 1
    central = encrypted.find(b"PK\x01\x02")
    encrypted[central + 8] |= 1
    # A DOS packer's CP437 name next to a UTF-8 one.
    names = bytearray(zip_pack([("x.ans", b"cp437", regular, stored),
                                ("caf\u00e9.ans", b"utf8", regular, stored)]))
    for at in (i for i in range(len(names)) if names.startswith(b"x.ans", i)):
        names[at] = 0x81
    zip64 = io.BytesIO()
    with zipfile.ZipFile(zip64, "w") as z:
        info = zipfile.ZipInfo("big.ans", date_time=(1996, 1, 1, 0, 0, 0))
        with z.open(info, "w", force_zip64=True) as f:
            f.write(b"zip64 " * 20)
    seeds = [plain, hostile, other_methods, bytes(encrypted), bytes(names), zip64.getvalue(),
             zip_pack([]), plain[: len(plain) // 2], hostile[:-30]]
    for seed in seeds:
        write("archive", seed)


def main():
    for old in CORPUS.glob("*/*"):
        old.unlink()

    # FeedChar: whole files on each adapter, and the hostile edges.
    for data in shown_files():
        data = data[:8192]
        write("feed_char", b"\x00" + data)
        if b"\x1b[G" in data:
            write("feed_char", b"\x01" + data)
            write("feed_char", b"\x02" + data)
    edges = [
        ESC + b"[65535P" + ESC + b"[-1P" + b"x",
        ESC + b"[MT32L1C" + b"." * 58 + CTRL_N + ESC + b"[MC" + CTRL_N,
        ESC + b"[M" + b"CDEFGAB" * 50 + CTRL_N + b"after",
        ESC + b"[" + b"9" * 300 + b"H",
        ESC + b"[" + b";" * 40 + b"1;2;3;4;5;6;7;8;9;10;11;12m",
        ESC + b"[G" + ESC + b"[G0;0;639;479V" + ESC + b"[G320;240;14F" + b"\r\n",
        ESC + b"[G10;10;100;100S" + (ESC + b"[G0;0;9;9S") * 20 + ESC + b"[G5;5;1I",
        ESC + b"[MC" + CTRL_N + b"\xff\x80\x1b" + ESC + b"[MD" + CTRL_N,
        ESC + b"[MT32L1C...." + CTRL_N + b"\xff\xc0" + ESC + b"[MC" + CTRL_N,
        b"\xff\x7f\xff\x3f" + ESC + b"[s" + ESC + b"[99;99H" + ESC + b"[u" + ESC + b"[K",
        ESC + b"[GX" + ESC + b"[G5A" + ESC + b"[1m" + ESC + b"[0J" + b"\x1a",
    ]
    for edge in edges:
        write("feed_char", b"\x00" + edge)

    # FeedBytes against FeedChar: the same files and edges, and breaks that fall in runs.
    for data in shown_files():
        write("feed_bytes", b"\x00" + data[:8192])
    for edge in edges + [
        b"ab\xff\xc0cd" + ESC + b"[1;31mef\xff\xc0\xff\xc0gh",
        b"x" * 2100 + b"\xf3",
        b"\r\n" * 30 + ESC + b"[25H" + ESC + b"[K\xf2",
        ESC + b"[M" + b"L64C" * 70 + CTRL_N + b"plain\x07text" + ESC + b"[" + b"7" * 260 + b"m",
        ESC + b"[;;;;" + ESC + b";;;\x86;;1;2;3\xff\x00x" + ESC + b"[5;" + ESC + b"[3H" + ESC + b"[12",
    ]:
        write("feed_bytes", b"\x00" + edge)

    # The music language: texts out of the fixtures, and the edges of the rules.
    for data in shown_files():
        for text in re.findall(rb"\x1b\[M(.*?)\x0e", data, re.S):
            write("music", text.replace(b" ", b"")[:255])
    for text in [
        b"T32L1C" + b"." * 58,
        b"T32L1" + b"C........." * 24,
        b"O7CDEFGAB>C<C#-N84N0N85",
        b"MLCT200",
        b"L=x;CT=5;CXABC;CMXC",
        b"O65536C>>C<>C><CO6>CO7<C",
        b"C" * 255 + b"D",
        b"",
        b"P\x0eX\x0e\x05C",
    ]:
        write("music", text)

    # TextToInt: the rules' own examples and their edges.
    for text in [b"", b"5", b"   12", b"12 ", b"-3", b"+7", b"$1F", b"$ffff", b"40000",
                 b"65536", b"3a", b"--1", b"?25", b"2147483648", b"2147483647",
                 b"-2147483648", b"$FFFFFFFF", b"$100000000", b"$000000001", b"-$80000000",
                 b"0" * 300 + b"1", b" " * 255 + b"-"]:
        write("text_to_int", text)

    # Graphics commands: each letter once with plain values, and the far edges.
    seeds = [
        [graphics_command(ord("V"), 100, 100, 300, 200),
         graphics_command(ord("O"), 100, 50, 150),
         graphics_command(ord("F"), 0, 0, 15),
         graphics_command(ord("r"), 5000, 0)],
        [graphics_command(ord("L"), -32768, -32768, 32767, 32767),
         graphics_command(ord("E"), 320, 240, -720, 720, 32767, 32767),
         graphics_command(ord("A"), 0, 0, 0, 360, -5),
         graphics_command(ord("B"), -10, -10, 700, 500, 32767, 1)],
        [graphics_command(ord("V"), 10, 10, 200, 200),
         graphics_command(ord("S"), -50, -50, 400, 100),
         graphics_command(ord("I"), 150, 150, 1),
         graphics_command(ord("S"), 0, 0, 639, 479),
         graphics_command(ord("I"), -20, -20, 4),
         graphics_command(None)],
        [graphics_command(ord("V"), 0, 0, 639, 479, 0, 1),
         graphics_command(ord("R"), 5, 5, 634, 474),
         graphics_command(ord("F"), 320, 240, 15),
         graphics_command(ord("C")),
         graphics_command(ord("p"), 639, 479, -1),
         graphics_command(ord("P"), -1)],
    ]
    for letter in b"mCEOALRBFprVSIP":
        write("graphics", b"\x00" + graphics_command(letter, 100, 80, 60, 40, 20, 10))
    for seed in seeds:
        for adapter in (b"\x00", b"\x01"):
            write("graphics", adapter + b"".join(seed))

    # SAUCE records: a plain one, one with comments, one whose fields are all controls.
    def sauce(text, comments=0):
        field = lambda n: (text * n)[:n]
        record = (b"SAUCE00" + field(35) + field(20) + field(20) + b"19940101" +
                  struct.pack("<IBB4HBB", 1234, 1, 1, 80, 25, 0, 0, comments, 1) + field(22))
        block = b"COMNT" + field(64) * comments if comments else b""
        return b"art\x1a" + block + record
    write("sauce", sauce(b"Title "))
    write("sauce", sauce(b"note ", 3))
    write("sauce", sauce(b"\x1b]0;x\x07\x1b[2J\x9b", 2))
    write("sauce", sauce(b"x", 255)[-200:])

    # Fonts: PSF1 and PSF2 headers with and without a Unicode table, and their edges.
    glyphs = bytes(range(256)) * 16
    write("font", b"\x36\x04\x00\x10" + glyphs)
    write("font", b"\x36\x04\x02\x10" + glyphs + b"A\x00\xff\xff" * 256)
    psf2 = struct.pack("<8I", 0x864AB572, 0, 32, 1, 256, 16, 16, 8)
    write("font", psf2 + glyphs + (b"A\xff" * 256))
    write("font", struct.pack("<8I", 0x864AB572, 0, 0xFFFFFFF0, 1, 0xFFFFFFFF, 16, 16, 8))
    write("font", glyphs)

    # Binary art: the fixtures of every format, and headers at the bounds' edges.
    for path in sorted((ROOT / "tests" / "fixtures" / "formats").iterdir()):
        if path.suffix != ".py":
            write("formats", path.read_bytes())
    xbin = lambda w, h, fh, flags: b"XBIN\x1a" + struct.pack("<HHBB", w, h, fh, flags)
    write("formats", xbin(4096, 4096, 16, 0x04) + b"\xff\x41\x1e" * 8)
    write("formats", xbin(4097, 1, 16, 0x00) + b"A\x1e")
    write("formats", xbin(3, 2, 32, 0x1e) + bytes(range(256)) * 64 + b"\x7f\x41")
    write("formats", xbin(3, 2, 0, 0x02))
    idf = lambda x1, x2, cells: (b"\x041.4" + struct.pack("<4H", x1, 0, x2, 0) + cells +
                                 b"\x00" * (4096 + 48))
    write("formats", idf(0, 79, b"\x01\x00\xff\xff\xdb\x4e" * 3 + b"\x01\x00"))
    write("formats", idf(5, 4, b"AA"))
    archive_seeds()


if __name__ == "__main__":
    main()
