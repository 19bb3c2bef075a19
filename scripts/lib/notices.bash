# shellcheck shell=bash
# Sourced by scripts/run. The client's own output goes to its log; the lines it means for the
# person at the terminal (a window that does not fit the screen, a login refused, a store that
# cannot be reached...) start with the program's name and a colon, and reach the terminal too.
# A line only counts when it starts so: the prefix further in (a log line quoting a notice) is
# no notice.
#   logged_with_notices LOG PREFIX COMMAND [ARGUMENT...]
# Each line reaches the log, and each notice the terminal, as the command writes it: mawk reads
# a pipe in blocks of its own and would hold them until the command ended, unless it reads
# line by line (-W interactive). Another awk (gawk) takes what the pipe has as it comes.
# The command's status is the function's. The reader ignores Ctrl-C, which the client answers
# by stopping cleanly: it must still be there to take what the client writes meanwhile.
logged_with_notices() {
  local log=$1 prefix=$2 status=0 reader=(awk)
  shift 2
  command -v mawk >/dev/null && reader=(mawk -W interactive)
  "$@" 2>&1 | (trap '' INT; exec "${reader[@]}" -v file="$log" -v prefix="$prefix" '
    { print > file; fflush(file) }
    index($0, prefix) == 1 { print > "/dev/stderr"; fflush("/dev/stderr") }') || status=$?
  return "$status"
}
