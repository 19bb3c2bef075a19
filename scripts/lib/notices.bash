# shellcheck shell=bash
# Sourced by scripts/run. The client's own output goes to its log; the lines it means for the
# person at the terminal (a window that does not fit the screen, a login refused, a store that
# cannot be reached...) start with the program's name and a colon, and reach the terminal too.
#   logged_with_notices LOG PREFIX COMMAND [ARGUMENT...]
# The command's status is the function's. The reader ignores Ctrl-C, which the client answers
# by stopping cleanly: it must still be there to take what the client writes meanwhile.
logged_with_notices() {
  local log=$1 prefix=$2 status=0
  shift 2
  "$@" 2>&1 | (trap '' INT; exec awk -v file="$log" -v prefix="$prefix" '
    { print > file; fflush(file) }
    index($0, prefix) == 1 { print > "/dev/stderr"; fflush("/dev/stderr") }') || status=$?
  return "$status"
}
