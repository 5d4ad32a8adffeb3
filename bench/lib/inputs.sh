# The benchmarks' inputs, made the same way on every run (awk's random numbers from fixed
# seeds), one MiB each: make_input KIND FILE, KIND one of
#   plain   words and line ends
#   art     colours, cursor moves, erases and CP437 blocks, as art files hold them
#   random  every code but Ctrl-Z (which ends the file) and 0 (not every awk writes it)
#   dense   sequences with a character or two between them
make_input() {
  case $1 in
    plain)
LC_ALL=C awk -v kind=plain -f /dev/stdin >"$2" <<'AWK'
BEGIN {
  srand(11); n = 0
  while (n < 1048576) {
    line = ""; width = 40 + int(rand() * 38)
    while (length(line) < width) {
      len = 1 + int(rand() * 10); w = ""
      for (i = 0; i < len; i++) w = w sprintf("%c", 97 + int(rand() * 26))
      line = line w " "
    }
    s = line "\r\n"; printf "%s", s; n += length(s)
  }
}
AWK
      ;;
    art)
LC_ALL=C awk -f /dev/stdin >"$2" <<'AWK'
BEGIN {
  srand(12); n = 0; split("176 177 178 219 220 223 196 205 186", blocks, " ")
  split("A B C D", moves, " ")
  while (n < 1048576) {
    r = rand()
    if (r < 0.30)      s = sprintf("\033[%d;%dm", rand() < 0.2 ? 5 : int(rand() * 2), 30 + int(rand() * 8))
    else if (r < 0.40) s = sprintf("\033[%dm", 40 + int(rand() * 8))
    else if (r < 0.45) s = sprintf("\033[%d;%dH", 1 + int(rand() * 25), 1 + int(rand() * 80))
    else if (r < 0.50) s = sprintf("\033[%d%s", 1 + int(rand() * 5), moves[1 + int(rand() * 4)])
    else if (r < 0.52) s = "\033[K"
    else if (r < 0.53) s = "\033[2J"
    else if (r < 0.60) s = "\r\n"
    else {
      s = ""; len = 1 + int(rand() * 23)
      for (i = 0; i < len; i++)
        s = s sprintf("%c", rand() < 0.4 ? blocks[1 + int(rand() * 9)] + 0 : 32 + int(rand() * 95))
    }
    printf "%s", s; n += length(s)
  }
}
AWK
      ;;
    random)
LC_ALL=C awk -f /dev/stdin >"$2" <<'AWK'
BEGIN {
  srand(13)
  for (n = 0; n < 1048576; ) {
    c = 1 + int(rand() * 255)
    if (c == 26) continue
    printf "%c", c; n++
  }
}
AWK
      ;;
    dense)
LC_ALL=C awk -f /dev/stdin >"$2" <<'AWK'
BEGIN {
  srand(14); n = 0; split("219 220 223 176 32 97 98", glyphs, " ")
  while (n < 1048576) {
    r = rand()
    if (r < 0.4)      s = sprintf("\033[%d;%d;%dm", int(rand() * 2), 30 + int(rand() * 8), 40 + int(rand() * 8))
    else if (r < 0.6) s = sprintf("\033[%d;%dH", 1 + int(rand() * 25), 1 + int(rand() * 80))
    else if (r < 0.7) s = sprintf("\033[%dC", 1 + int(rand() * 9))
    else              s = sprintf("%c", glyphs[1 + int(rand() * 7)] + 0)
    printf "%s", s; n += length(s)
  }
}
AWK
      ;;
    *)
      echo "make_input: no input $1" >&2
      return 1
      ;;
  esac
  truncate -s 1048576 "$2"
}
