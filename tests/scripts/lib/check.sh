# The failure count of a test script, sourced by each: fail says what went wrong and counts
# it; finish ends the script, exit 1 with the count when anything failed, else 0 with the
# line given.
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  [ $# -eq 0 ] || echo "$*"
  exit 0
}
