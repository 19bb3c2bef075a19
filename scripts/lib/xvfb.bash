# shellcheck shell=bash
# Sourced by the measuring scripts that draw on an X server of their own.
# start_xvfb LOG: starts Xvfb (1024x768x24, no TCP) on a display number no other X server
# holds (Xvfb takes the first free one and names it, -displayfd, once it accepts clients) and
# sets xvfb_pid and xvfb_display (":N"); the caller ends it (kill "$xvfb_pid"). Ends the
# script when no server is up within 10 s.
start_xvfb() {
  local log=$1 named number=""
  named=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$named" >"$log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    number=$(sed -n '/^[0-9][0-9]*$/p' "$named")
    [ -n "$number" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$named"
  if [ -z "$number" ]; then
    echo "Xvfb did not start:"
    cat "$log"
    exit 1
  fi
  # shellcheck disable=SC2034  # for the caller
  xvfb_display=:$number
}
