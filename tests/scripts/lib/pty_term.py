#!/usr/bin/env python3
"""A terminal for the scripts' tests: runs a command on a pseudo-terminal of a given size
(cells, and pixels where the terminal says them), records every byte the command writes,
answers the queries an image-capable terminal answers (or stays silent), and types keys
once the command has been quiet a while.

Usage: pty_term.py [options] -- COMMAND [ARG]...
  --size=COLSxROWS       the terminal's size in cells (default 80x25)
  --pixels=WxH           its size in pixels, as TIOCGWINSZ tells it (default: not said)
  --answer=MODE          none (a terminal that answers nothing), text (answers the device
                         attributes only), sixel (device attributes with sixel graphics, and
                         its cell size in pixels), kitty (the kitty graphics reply too)
  --cell=WxH             the cell size in pixels the sixel and kitty answers give (default:
                         the pixels over the cells)
  --max-sixel=WxH        the sixel answer says its largest image (default: says nothing)
  --registers=N          the sixel answer says its colour registers (default: says nothing)
  --out=FILE             every byte the command wrote (default: discarded)
  --events=FILE          one line per query seen, per first output after the device
                         attributes were asked, and per first picture: SECONDS WHAT
  --idle-keys=SECS:KEYS  once the command has written nothing for SECS seconds, type KEYS
                         (Python escapes: \\r, \\x1b); repeatable, used in order
  --timeout=SECS         kill the command after this long (default 60)
Exit code: the command's (128 + N when killed by signal N); 124 on the timeout.
"""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import sys
import termios
import time


def parse(argv):
    opts = {"size": (80, 25), "pixels": None, "answer": "none", "cell": None, "out": None,
            "events": None, "idle_keys": [], "timeout": 60.0, "max_sixel": None,
            "registers": None}
    i = 0
    while i < len(argv):
        arg = argv[i]
        if arg == "--":
            return opts, argv[i + 1:]
        name, _, value = arg.partition("=")
        if name == "--size":
            c, r = value.split("x")
            opts["size"] = (int(c), int(r))
        elif name == "--pixels":
            w, h = value.split("x")
            opts["pixels"] = (int(w), int(h))
        elif name == "--cell":
            w, h = value.split("x")
            opts["cell"] = (int(w), int(h))
        elif name == "--max-sixel":
            w, h = value.split("x")
            opts["max_sixel"] = (int(w), int(h))
        elif name == "--registers":
            opts["registers"] = int(value)
        elif name == "--answer":
            opts["answer"] = value
        elif name == "--out":
            opts["out"] = value
        elif name == "--events":
            opts["events"] = value
        elif name == "--idle-keys":
            secs, _, keys = value.partition(":")
            opts["idle_keys"].append((float(secs), keys.encode().decode("unicode_escape").encode("latin-1")))
        elif name == "--timeout":
            opts["timeout"] = float(value)
        else:
            sys.exit("pty_term.py: unknown option " + arg)
        i += 1
    sys.exit("pty_term.py: no command (after --)")


DA1 = re.compile(rb"\x1b\[0?c")
KITTY_QUERY = re.compile(rb"\x1b_G([^;\x1b]*a=q[^;\x1b]*);[^\x1b]*\x1b\\")
CELL_QUERY = re.compile(rb"\x1b\[16t")
AREA_QUERY = re.compile(rb"\x1b\[14t")
SIXEL_SIZE_QUERY = re.compile(rb"\x1b\[\?2;1;0S")
SIXEL_REGISTERS_QUERY = re.compile(rb"\x1b\[\?1;1;0S")
PICTURE = re.compile(rb"\x1bP[0-9;]*q|\x1b_Ga=T|\x1b\]1337;File=")


def main():
    opts, command = parse(sys.argv[1:])
    columns, rows = opts["size"]
    xpixel, ypixel = opts["pixels"] or (0, 0)
    cell = opts["cell"] or ((xpixel // columns, ypixel // rows) if xpixel else (10, 20))
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, xpixel, ypixel))
    os.kill(pid, signal.SIGWINCH)
    start = time.monotonic()
    out = open(opts["out"], "wb") if opts["out"] else None
    events = open(opts["events"], "w") if opts["events"] else None
    pending = b""  # what may still hold the start of a query
    last_output = time.monotonic()
    keys = list(opts["idle_keys"])
    pictured = False
    asked = False  # a query was seen and no output has come since
    status = None

    def event(what):
        if events:
            events.write("%.3f %s\n" % (time.monotonic() - start, what))
            events.flush()

    def reply(data):
        os.write(fd, data)

    while True:
        now = time.monotonic()
        if now - start > opts["timeout"]:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            status = 124
            break
        wait = 0.05
        ready, _, _ = select.select([fd], [], [], wait)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if not data:
                break
            last_output = time.monotonic()
            if asked:
                asked = False
                event("output")
            if out:
                out.write(data)
            pending = (pending + data)[-65536:]
            answer = opts["answer"]
            consumed = 0
            for match in KITTY_QUERY.finditer(pending):
                consumed = max(consumed, match.end())
                event("kitty-query")
                if answer == "kitty":
                    ident = re.search(rb"i=(\d+)", match.group(1))
                    reply(b"\x1b_Gi=" + (ident.group(1) if ident else b"1") + b";OK\x1b\\")
            for match in CELL_QUERY.finditer(pending):
                consumed = max(consumed, match.end())
                event("cell-query")
                if answer in ("sixel", "kitty"):
                    reply(b"\x1b[6;%d;%dt" % (cell[1], cell[0]))
            for match in AREA_QUERY.finditer(pending):
                consumed = max(consumed, match.end())
                event("area-query")
                if answer in ("sixel", "kitty"):
                    reply(b"\x1b[4;%d;%dt" % (cell[1] * rows, cell[0] * columns))
            for match in SIXEL_SIZE_QUERY.finditer(pending):
                consumed = max(consumed, match.end())
                event("sixel-size-query")
                if answer == "sixel" and opts["max_sixel"]:
                    reply(b"\x1b[?2;0;%d;%dS" % opts["max_sixel"])
            for match in SIXEL_REGISTERS_QUERY.finditer(pending):
                consumed = max(consumed, match.end())
                event("sixel-registers-query")
                if answer == "sixel" and opts["registers"]:
                    reply(b"\x1b[?1;0;%dS" % opts["registers"])
            for match in DA1.finditer(pending):
                consumed = max(consumed, match.end())
                event("da1-query")
                asked = match.end() == len(pending)
                if answer == "sixel":
                    reply(b"\x1b[?63;1;4;22c")
                elif answer in ("text", "kitty"):
                    reply(b"\x1b[?62;22c")
            if not pictured and PICTURE.search(pending):
                pictured = True
                event("picture")
            # Keep only what may start a query not yet complete, for the next read.
            pending = pending[consumed:]
            cut = pending.rfind(b"\x1b")
            pending = pending[cut:] if cut >= 0 and len(pending) - cut < 64 else b""
        elif keys and time.monotonic() - last_output >= keys[0][0]:
            reply(keys.pop(0)[1])
            last_output = time.monotonic()
    if status is None:
        _, raw = os.waitpid(pid, 0)
        status = os.waitstatus_to_exitcode(raw)
        status = 128 - status if status < 0 else status
    if out:
        out.close()
    if events:
        event("end %d" % status)
        events.close()
    return status


if __name__ == "__main__":
    sys.exit(main())
