# shellcheck shell=bash
# What the script tests share: a failed check is told and counted, and the test ends saying how
# many failed (exit 1) or that all passed.
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
  fi
  echo "all passed"
}
