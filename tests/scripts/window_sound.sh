#!/usr/bin/env bash
# The window host's live sound, written by SDL's disk audio driver, against the headless
# --wav of the same file: with the tick taken from the device's sample clock, the speaker
# changes fall on the same ticks (--trace equal) and every note sounds at the same pitch
# from the same sample relative to the first (the samples equal from the first sound up to
# the last note's end, so onsets agree to far better than 1 ms). Skipped (77) where no X server can start.
# Usage: window_sound.sh BINARY SOURCE_DIR
set -u
BIN=$1
SRC=$2

source "$SRC/tests/scripts/lib/window.sh"
needs
start_x_server

# The PCM samples of a WAV file: the bytes after its "data" chunk header.
wav_samples() {
  local offset
  offset=$(grep -obUa data "$1" | head -1 | cut -d: -f1)
  tail -c +$((offset + 9)) "$1"
}

# Index of the first sample that is not silence (0) in raw 16-bit samples.
first_sound() {
  od -An -v -t d2 -w2 "$1" | awk '$1 != 0 { print NR - 1; exit }'
}

# check_sound NAME FILE MARGIN [OPTION]...: the samples are compared up to MARGIN samples
# after the tick of the last change (negative: before it).
check_sound() {
  local name=$1 file=$2 margin=$3
  shift 3
  local dir="$tmp/$name"
  mkdir -p "$dir"
  "$BIN" --display=none --wav="$dir/expected.wav" --trace="$dir/expected.trace" "$@" "$file"
  # Live: the window closes by itself once the program has ended and a key came; here an
  # ending signal after the end stands for the key.
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/live.raw" \
    "$BIN" --display=window --trace="$dir/live.trace" "$@" "$file" >/dev/null 2>"$dir/stderr" &
  local pid=$!
  local title="ansiscope - $file - ended, exit code 0 (Enter, Space, Esc or q: close)"
  local deadline=$((SECONDS + 60))
  until xwd -silent -name "$title" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ] || ! kill -0 "$pid" 2>/dev/null; then
      fail "$name: the window never showed the end"
      break
    fi
    sleep 0.05
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"

  cmp -s "$dir/expected.trace" "$dir/live.trace" ||
    fail "$name: the live trace differs: $(diff "$dir/expected.trace" "$dir/live.trace" | head -4 | tr '\n' ' ')"
  [ -s "$dir/live.raw" ] || {
    fail "$name: no live sound was written ($(head -2 "$dir/stderr"))"
    return
  }
  wav_samples "$dir/expected.wav" >"$dir/expected.raw"
  # The device may take a period or two of silence before it first asks for sound: the
  # two streams are laid side by side from their first sound on.
  local lead_expected lead_live
  lead_expected=$(first_sound "$dir/expected.raw")
  lead_live=$(first_sound "$dir/live.raw")
  if [ -z "$lead_expected" ] || [ -z "$lead_live" ]; then
    fail "$name: no sound in the --wav or the live stream"
    return
  fi
  tail -c +$((2 * lead_live + 1)) "$dir/live.raw" >"$dir/live.aligned"
  tail -c +$((2 * lead_expected + 1)) "$dir/expected.raw" >"$dir/expected.aligned"
  mv "$dir/live.aligned" "$dir/live.raw"
  mv "$dir/expected.aligned" "$dir/expected.raw"
  # Up to half a tick after the last change of the sound: the ends of the two runs differ
  # (virtual time stops at the end; the device plays on until it is closed).
  local last_tick
  last_tick=$(tail -1 "$dir/expected.trace" | cut -d' ' -f1)
  local samples=$(((last_tick * 65536 * 48000 / 1193182) + margin - lead_expected))
  local have_expected=$(($(stat -c %s "$dir/expected.raw") / 2))
  local have_live=$(($(stat -c %s "$dir/live.raw") / 2))
  [ $samples -le $have_expected ] || samples=$have_expected
  if [ $have_live -lt $samples ]; then
    fail "$name: the live sound has $have_live samples, wanted at least $samples"
    return
  fi
  local first
  first=$(cmp <(head -c $((2 * samples)) "$dir/expected.raw") <(head -c $((2 * samples)) "$dir/live.raw") |
    sed -n 's/.*byte \([0-9]*\).*/\1/p')
  if [ -n "$first" ]; then
    local at=$(((first - 1) / 2))
    fail "$name: the live sound departs from the --wav $at samples ($((at * 1000 / 48000)) ms) after the first sound"
  fi
  echo "$name: $(wc -l <"$dir/live.trace") speaker changes on the same ticks; $samples samples" \
    "($((samples * 1000 / 48000)) ms) from the first sound on equal to the --wav" \
    "(the device began $((lead_live - lead_expected)) samples late)"
}

check_sound notes "$SRC/tests/fixtures/wav/notes.ans" 1318
check_sound two_pieces "$SRC/tests/fixtures/music/two_pieces.ans" 1318
# Escape typed after tick 3 stops the music on that tick, but live the program takes it in
# a moment later, while the device plays on: the samples agree up to the stop's edge.
check_sound escape_wait "$SRC/tests/fixtures/music/escape_wait.ans" -32 --keys=esc@3

# --wav and --trace from a window run, and a device that cannot be opened: the tick then
# comes from the steady timer, the run goes on silently, and the speaker's changes still
# fall on the same ticks.
dir="$tmp/no_device"
mkdir -p "$dir"
file="$SRC/tests/fixtures/music/two_pieces.ans"
"$BIN" --display=none --wav="$dir/expected.wav" --trace="$dir/expected.trace" "$file"
SDL_AUDIODRIVER=no-such-driver "$BIN" --display=window --wav="$dir/live.wav" \
  --trace="$dir/live.trace" "$file" >/dev/null 2>"$dir/stderr" &
pid=$!
deadline=$((SECONDS + 60))
until xwd -silent -name "ansiscope - $file - ended, exit code 0 (Enter, Space, Esc or q: close)" >/dev/null 2>&1; do
  [ $SECONDS -lt $deadline ] && kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -TERM "$pid" 2>/dev/null
wait "$pid"
cmp -s "$dir/expected.trace" "$dir/live.trace" ||
  fail "no device: the trace differs: $(diff "$dir/expected.trace" "$dir/live.trace" | head -4 | tr '\n' ' ')"
if [ -s "$dir/live.wav" ]; then
  # Both files hold the run from its start: equal up to the last change of the sound.
  samples=$((19 * 65536 * 48000 / 1193182))
  cmp -s <(wav_samples "$dir/expected.wav" | head -c $((2 * samples))) \
    <(wav_samples "$dir/live.wav" | head -c $((2 * samples))) ||
    fail "no device: the window's --wav differs from the headless one"
else
  fail "no device: no --wav was written"
fi
echo "no device: the run went on, same trace, --wav equal to the headless one for $samples samples"

finish "live sound matches the rendered one"
