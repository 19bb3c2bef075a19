#!/usr/bin/env bash
# The client's window that does not fit its screen is told of on the terminal scripts/run was
# started from, as well as in the client's log; the rest of the client's output stays in the
# log only.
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
# A screen of its own, 1024x768 with no window manager: the window's frame is none.
start_xvfb "$work/xvfb.log"

# The taller screen at two pixels a point (640x1136) does not fit the screen; at one (320x568)
# it does.
run_window() {  # NAME WINDOW-OPTIONS...
  local name=$1
  shift
  mkdir -p "$work/$name/home" "$work/$name/runtime"
  chmod 700 "$work/$name/runtime"
  NETPHONE_HOME="$work/$name/home" XDG_RUNTIME_DIR="$work/$name/runtime" QT_QPA_PLATFORM=xcb DISPLAY="$xvfb_display" \
    logged_with_notices "$work/$name/log" "NetPhone: " "$netphone" "$@" --seconds 1 \
    >"$work/$name/out" 2>"$work/$name/terminal"
  echo $?
}

status=$(run_window tall --tall --scale 2)
[ "$status" = 0 ] || fail "the client exited with $status"
notice='^NetPhone: the window, 640x1136 pixels, is taller than the 1024x768 its screen leaves free'
grep -q "$notice" "$work/tall/terminal" || fail "the terminal was not told: $(cat "$work/tall/terminal")"
grep -q "$notice" "$work/tall/log" || fail "the log does not have the notice"
[ -s "$work/tall/out" ] && fail "standard output got: $(cat "$work/tall/out")"
others=$(grep -v '^NetPhone: ' "$work/tall/terminal")
[ -n "$others" ] && fail "the terminal got more than the notices: $others"

status=$(run_window fits --tall --scale 1)
[ "$status" = 0 ] || fail "the client that fits exited with $status"
[ -s "$work/fits/terminal" ] && fail "the window that fits told the terminal: $(cat "$work/fits/terminal")"

# The command's status is the function's, and its output, notices or not, reaches the log.
logged_with_notices "$work/status.log" "NetPhone: " bash -c 'echo "NetPhone: refused"; echo other; exit 3' \
  2>"$work/status.terminal"
status=$?
[ "$status" = 3 ] || fail "a failing command's status came back as $status"
[ "$(cat "$work/status.terminal")" = "NetPhone: refused" ] || fail "terminal: $(cat "$work/status.terminal")"
[ "$(cat "$work/status.log")" = "$(printf 'NetPhone: refused\nother')" ] || fail "log: $(cat "$work/status.log")"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
