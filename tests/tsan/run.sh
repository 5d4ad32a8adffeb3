#!/usr/bin/env bash
# The real-time parts under ThreadSanitizer: the engine's, the scrollback's and the
# synthesiser's thread tests, then the window (Xvfb), the terminal (tmux) and the signal
# scripts against the ThreadSanitizer build of the program. Every report goes to a file of
# its own; any report, or a failing test, fails the run.
# Usage: run.sh BUILD_DIR SOURCE_DIR (a build configured with -DANSISCOPE_TSAN=ON).
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
reports=$(mktemp -d /tmp/ansiscope-tsan-XXXXXX)
# Reports are counted from the files; halting would only hide the next one. A crash that a
# test sends on purpose is the program's own to handle.
export TSAN_OPTIONS="suppressions=$src/tests/tsan/suppressions.txt log_path=$reports/report handle_segv=0 ${TSAN_OPTIONS:-}"
failures=0

"$build/unit_tests" --gtest_brief=1 \
  --gtest_filter='RealTime*:SynthThreads*:SharedScrollback*:ScrollQueue*:Terminal*:Window*:ArchiveRun.SideBySide*:GifFrameEncoder*' ||
  failures=$((failures + 1))
for script in window_screen window_sound window_scroll terminal_tmux terminal_restore faults_signals; do
  bash "$src/tests/scripts/$script.sh" "$build/ansiscope" "$src" >"$reports/$script.log" 2>&1
  code=$?
  case $code in
    0) echo "ok   $script" ;;
    77) echo "skip $script: $(tail -1 "$reports/$script.log")" ;;
    *) echo "FAIL $script (exit $code):"; grep -E 'FAIL' "$reports/$script.log" | head -5
       failures=$((failures + 1)) ;;
  esac
done

shopt -s nullglob
found=("$reports"/report.*)
if [ ${#found[@]} -gt 0 ]; then
  echo "ThreadSanitizer reported ${#found[@]} time(s):"
  for report in "${found[@]}"; do
    grep -m1 -E 'WARNING|ERROR' "$report"
    grep -m6 -E '^    #[0-9]+ .*(/src/|/tests/)' "$report"
  done
  echo "reports kept in $reports"
  exit 1
fi
rm -rf "$reports"
[ $failures -eq 0 ] || exit 1
echo "ThreadSanitizer: no reports"
