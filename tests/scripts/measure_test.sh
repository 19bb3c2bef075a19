#!/usr/bin/env bash
# The measuring scripts' readings of a process (scripts/lib/measure.bash), on processes of this
# test's own: a process that ended is not read as one that did nothing, and a program that does
# not take its port is waited for only while it runs, with the reason it gets no figure.
#   measure_test.sh SOURCE_DIR
set -uo pipefail
root=$1
work=$(mktemp -d)
client_pid=""
trap 'kill $client_pid 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=checks.bash
source "$(dirname "$0")/checks.bash"
# shellcheck source=../../scripts/lib/measure.bash
source "$root/scripts/lib/measure.bash"

# reading TITLE SECONDS: measure's output in $work/out and its status in status, in a subshell
# (a reading it refuses ends the script that asked).
reading() {
  (measure "$1" second "$2") >"$work/out" 2>&1
  status=$?
}

# A process that ended before the reading, and one that ends during it: no figure, the reason.
while IFS='|' read -r title lives; do
  sleep "$lives" &
  client_pid=$!
  [ "$lives" = 0 ] && wait "$client_pid"
  reading "$title" 1
  wait "$client_pid" 2>/dev/null
  [ "$status" -eq 1 ] || fail "$title: status $status, not 1"
  grep -q "^$title: not measured, process $client_pid has no thread to read (it ended?)$" "$work/out" ||
    fail "$title: read as \"$(head -1 "$work/out")\""
  ! grep -q "ms CPU" "$work/out" || fail "$title: given a figure"
done <<'ROWS'
ended before|0
ends during|0.3
ROWS

# A process that runs throughout: its figures, and the whole process's left in $work/figures.
sleep 30 &
client_pid=$!
reading "runs throughout" 1
[ "$status" -eq 0 ] || fail "runs throughout: status $status: $(head -1 "$work/out")"
grep -Eq "^runs throughout: [0-9.]+ ms CPU per second, [0-9.]+ wake-ups per second" "$work/out" ||
  fail "runs throughout: read as \"$(head -1 "$work/out")\""
read -r cpu woke rss <"$work/figures"
[[ $cpu =~ ^[0-9.]+$ && $woke =~ ^[0-9.]+$ && $rss =~ ^[0-9.]+$ ]] ||
  fail "runs throughout: figures \"$cpu $woke $rss\""
kill "$client_pid"
wait "$client_pid" 2>/dev/null

port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# A program that takes its port, late: waited for.
python3 -c 'import socket, sys, time
time.sleep(1)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", int(sys.argv[1])))
time.sleep(30)' "$port" >"$work/peer.log" 2>&1 &
client_pid=$!
wait_for_port "$client_pid" "$port" 30 "late peer" "$work/peer.log" >"$work/out" 2>&1 ||
  fail "late peer: not waited for: $(cat "$work/out")"
kill "$client_pid"
wait "$client_pid" 2>/dev/null

# A program that ends without its port, having said nothing: its status, and that it said nothing.
(sleep 0.5; exit 3) >"$work/peer.log" 2>&1 &
client_pid=$!
started=$SECONDS
wait_for_port "$client_pid" "$port" 60 "silent peer" "$work/peer.log" >"$work/out" 2>&1 &&
  fail "silent peer: waited for as if it took its port"
[ $((SECONDS - started)) -lt 30 ] || fail "silent peer: waited for after it ended"
grep -q "^silent peer: ended with status 3 before it took SIP port $port; not measured\.$" "$work/out" ||
  fail "silent peer: said \"$(head -1 "$work/out")\""
grep -q "it wrote nothing" "$work/out" || fail "silent peer: did not say it wrote nothing: $(cat "$work/out")"

# A program that runs on without its port: given the time asked, then its output.
(echo "no sound device"; exec sleep 30) >"$work/peer.log" 2>&1 &
client_pid=$!
wait_for_port "$client_pid" "$port" 1 "stuck peer" "$work/peer.log" >"$work/out" 2>&1 &&
  fail "stuck peer: waited for as if it took its port"
grep -q "^stuck peer: did not take SIP port $port within 1 s; still running" "$work/out" ||
  fail "stuck peer: said \"$(head -1 "$work/out")\""
grep -q "^  no sound device$" "$work/out" || fail "stuck peer: its output not shown: $(cat "$work/out")"
kill "$client_pid"
wait "$client_pid" 2>/dev/null
client_pid=""

finish
