#!/usr/bin/env bash
# The client's window that does not fit its screen is told of on the terminal scripts/run was
# started from, as well as in the client's log, while the client runs; the rest of the
# client's output stays in the log only. Each line reaches the log, and each notice the
# terminal, as the command writes it, not when it ends; only a line that starts with the
# prefix is a notice.
#   window_notice_test.sh ROOT NETPHONE
set -uo pipefail
root=$1 netphone=$2
work=$(mktemp -d)
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid"; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# shellcheck source=../../scripts/lib/notices.bash
source "$root/scripts/lib/notices.bash"
# shellcheck source=../../scripts/lib/xvfb.bash
source "$root/scripts/lib/xvfb.bash"

# while_running PID COMMAND...: true once COMMAND succeeds while the job PID still runs; false
# when the job ended first (what it wrote came only at its end), or after 20 s of a job that
# waits for the test to let it go.
while_running() {
  local job=$1 deadline=$((SECONDS + 20))
  shift
  while kill -0 "$job" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
# arrives_while_running PID FILE PATTERN: FILE has a line matching PATTERN while the job runs.
arrives_while_running() { while_running "$1" grep -Eqs "$3" "$2"; }

# A command that writes a notice, a line quoting one further in and a plain line, then waits
# for the test's word before it writes its last notice and ends: what it wrote first must be in
# the log and on the terminal while it waits. It waits however long the reading takes (no
# clock in the test), and the test lets it go whatever it found.
mkfifo "$work/go"
logged_with_notices "$work/live.log" "NetPhone: " bash -c \
  'echo "NetPhone: at once"; echo "a log line quoting NetPhone: a notice"; echo other; read -r _ <"$1"; echo "NetPhone: last"' \
  - "$work/go" >"$work/live.out" 2>"$work/live.terminal" &
live=$!
started=$(date +%s%N)
arrives_while_running "$live" "$work/live.terminal" '^NetPhone: at once$' ||
  fail "the notice did not reach the terminal while the command ran"
arrived=$(date +%s%N)
arrives_while_running "$live" "$work/live.log" '^other$' || fail "the lines did not reach the log while the command ran"
echo "the notice came $(((arrived - started) / 1000000)) ms after the command started"
echo go >"$work/go"
wait "$live" || fail "the command's status came back as $?"
[ "$(cat "$work/live.terminal")" = "$(printf 'NetPhone: at once\nNetPhone: last')" ] ||
  fail "terminal (only the lines that start with the prefix): $(cat "$work/live.terminal")"
[ "$(cat "$work/live.log")" = "$(printf 'NetPhone: at once\na log line quoting NetPhone: a notice\nother\nNetPhone: last')" ] ||
  fail "log: $(cat "$work/live.log")"
[ -s "$work/live.out" ] && fail "standard output got: $(cat "$work/live.out")"

# A screen of its own, 1024x768 with no window manager: the window's frame is none.
start_xvfb "$work/xvfb.log"

# The taller screen at two pixels a point (640x1136) does not fit the screen; at one (320x568)
# it does. The client runs until the test stops it (SIGTERM, which it ends cleanly on): the
# notice must come while it runs, or (the window that fits) not at all.
start_window() {  # NAME WINDOW-OPTIONS...: sets window_job and leaves the client's pid in NAME/pid
  local name=$1
  shift
  mkdir -p "$work/$name/home" "$work/$name/runtime"
  chmod 700 "$work/$name/runtime"
  NETPHONE_HOME="$work/$name/home" XDG_RUNTIME_DIR="$work/$name/runtime" QT_QPA_PLATFORM=xcb DISPLAY="$xvfb_display" \
    logged_with_notices "$work/$name/log" "NetPhone: " bash -c 'echo $$ >"$1"; shift; exec "$@"' - "$work/$name/pid" \
    "$netphone" "$@" --seconds 300 >"$work/$name/out" 2>"$work/$name/terminal" &
  window_job=$!
}
stop_window() {  # NAME: sets status, the job's
  kill -TERM "$(cat "$work/$1/pid")"
  wait "$window_job"
  status=$?
}

notice='^NetPhone: the window, 640x1136 pixels, is taller than the 1024x768 its screen leaves free'
start_window tall --tall --scale 2
arrives_while_running "$window_job" "$work/tall/terminal" "$notice" ||
  fail "the terminal was not told while the client ran: $(cat "$work/tall/terminal")"
arrives_while_running "$window_job" "$work/tall/log" "$notice" || fail "the log did not have the notice while the client ran"
stop_window tall
[ "$status" = 0 ] || fail "the client exited with $status"
[ -s "$work/tall/out" ] && fail "standard output got: $(cat "$work/tall/out")"
others=$(grep -v '^NetPhone: ' "$work/tall/terminal")
[ -n "$others" ] && fail "the terminal got more than the notices: $others"
grep -q '^NetPhone: interrupted, stopped cleanly' "$work/tall/log" || fail "the client did not stop cleanly: $(tail -5 "$work/tall/log")"

# The window that fits: once it has written its first screen (--screens), it has said all it
# would about its size.
start_window fits --tall --scale 1 --screens "$work/fits/screens"
while_running "$window_job" test -e "$work/fits/screens/launch.png" || fail "the client that fits wrote no launch screen"
stop_window fits
[ "$status" = 0 ] || fail "the client that fits exited with $status"
others=$(grep -v '^NetPhone: interrupted' "$work/fits/terminal")
[ -n "$others" ] && fail "the window that fits told the terminal: $others"

# The command's status is the function's, and its output, notices or not, reaches the log.
logged_with_notices "$work/status.log" "NetPhone: " bash -c 'echo "NetPhone: refused"; echo other; exit 3' \
  2>"$work/status.terminal"
status=$?
[ "$status" = 3 ] || fail "a failing command's status came back as $status"
[ "$(cat "$work/status.terminal")" = "NetPhone: refused" ] || fail "terminal: $(cat "$work/status.terminal")"
[ "$(cat "$work/status.log")" = "$(printf 'NetPhone: refused\nother')" ] || fail "log: $(cat "$work/status.log")"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
