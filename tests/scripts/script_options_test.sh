#!/usr/bin/env bash
# The scripts the README names answer -h/--help at once (their usage on standard output, exit
# 0) and refuse what they do not know (the reason and the usage on standard error, exit 2),
# in both cases before they set up, build or start anything: the commands they would run
# first are stand-ins here that only note they were called. Then scripts/run's reading of its
# options and the console client's arguments, read through its own library.
#   script_options_test.sh SOURCE_DIR
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.bash
source "$(dirname "$0")/checks.bash"

mkdir "$work/bin"
for command in cmake ninja ctest dpkg-query apt-get sudo valgrind Xvfb taskset nice setarch; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$command" "$work/called" >"$work/bin/$command"
  chmod +x "$work/bin/$command"
done

# run_script SCRIPT ARGUMENT...: its status in status, its output in $work/out and $work/err.
run_script() {
  local script=$1
  shift
  : >"$work/called"
  (cd "$work" && PATH="$work/bin:$PATH" timeout 30 "$root/scripts/$script" "$@" >"$work/out" 2>"$work/err")
  status=$?
  if [ -s "$work/called" ]; then fail "scripts/$script $*: ran $(head -1 "$work/called")"; fi
}

scripts=(run test setup measure-start measure-idle measure-peer measure-performance count-instructions check-layers)
for script in "${scripts[@]}"; do
  for help in --help -h; do
    run_script "$script" "$help"
    [ "$status" -eq 0 ] || fail "scripts/$script $help: exit $status"
    grep -q "scripts/$script" "$work/out" || fail "scripts/$script $help: no usage on standard output"
    [ ! -s "$work/err" ] || fail "scripts/$script $help: wrote on standard error: $(head -1 "$work/err")"
  done
  run_script "$script" --no-such-option
  [ "$status" -ne 0 ] || fail "scripts/$script --no-such-option: exit 0"
  [ ! -s "$work/out" ] || fail "scripts/$script --no-such-option: wrote on standard output: $(head -1 "$work/out")"
  grep -q -- "--no-such-option" "$work/err" || fail "scripts/$script --no-such-option: no reason on standard error"
  grep -qi "usage" "$work/err" || fail "scripts/$script --no-such-option: no usage on standard error"
done

# What a script refuses, with the reason, row by row (ARGUMENTS|reason): a first line naming
# what is wrong, then the usage.
refusals() {  # SCRIPT < rows
  local arguments reason
  while IFS='|' read -r arguments reason; do
    # shellcheck disable=SC2086  # the row's words
    run_script "$1" $arguments
    [ "$status" -eq 2 ] || fail "scripts/$1 $arguments: exit $status, not 2"
    head -1 "$work/err" | grep -q "^scripts/$1: .*$reason" ||
      fail "scripts/$1 $arguments: first line \"$(head -1 "$work/err")\" does not say \"$reason\""
    grep -q "^usage:" "$work/err" && sed 1d "$work/err" | grep -q "scripts/$1 " ||
      fail "scripts/$1 $arguments: no usage on standard error"
  done
}
refusals run <<'ROWS'
--headless --tall|--headless takes no other option (given: --tall)
--tall --headless|--headless takes no other option (given: --tall)
--verbose --headless|--headless takes no other option (given: --verbose)
--headless console|--headless takes no other option (given: console)
--tall console phone|--tall are the window's options
--scale 2 console|--scale 2 are the window's options
--scale|--scale takes 1 or 2
--scale 3|--scale takes 1 or 2, not 3
--scale --tall|--scale takes 1 or 2, not --tall
phone|unknown word phone
--answer-payload|--answer-payload takes a payload type, 0 to 127
--answer-payload 128 console|--answer-payload takes a payload type, 0 to 127, not 128
--answer-payload -1 console|--answer-payload takes a payload type, 0 to 127, not -1
--answer-payload 1000 console|--answer-payload takes a payload type, 0 to 127, not 1000
--answer-payload 12a console|--answer-payload takes a payload type, 0 to 127, not 12a
--answer-payload g729 console|--answer-payload takes a payload type, 0 to 127, not g729
--answer-payload console|--answer-payload takes a payload type, 0 to 127, not console
--answer-payload 18 --headless|--headless takes no other option (given: --answer-payload 18)
ROWS
refusals test <<'ROWS'
-R|-R takes a pattern of test names
-R PhoneSessionTest Other|-R takes one pattern (given: PhoneSessionTest Other)
PhoneSessionTest|unknown word PhoneSessionTest (a pattern of test names follows -R)
-L threads|unknown option -L
--pattern x|unknown option --pattern
ROWS
grep -q "scripts/test -R PATTERN" "$work/err" || fail "scripts/test refusing: its usage leaves out -R PATTERN"

# read_test_options, row by row: ARGUMENTS|the pattern (none: the whole suite).
while IFS='|' read -r arguments expected; do
  # shellcheck disable=SC2086
  read_as=$(source "$root/scripts/lib/options.bash" && source "$root/scripts/lib/test-options.bash" &&
    read_test_options "$root/scripts/test" $arguments && echo "$test_pattern")
  [ "$read_as" = "$expected" ] || fail "scripts/test $arguments: read as \"$read_as\", not \"$expected\""
done <<'ROWS'
|
-R PhoneSessionTest|PhoneSessionTest
-R ^script_(options)$|^script_(options)$
-R Phone.*Test.A.*|Phone.*Test.A.*
-R -L|-L
ROWS

# read_run_options, row by row: ARGUMENTS|mode|operator options|window options|console words.
options_of() {
  # shellcheck source=../../scripts/lib/run-options.bash
  (source "$root/scripts/lib/run-options.bash" && read_run_options "$@" &&
    echo "$run_mode|${operator_options[*]}|${window_options[*]}|${console_words[*]}")
}
while IFS='|' read -r arguments expected; do
  # shellcheck disable=SC2086
  read_as=$(options_of $arguments 2>&1)
  [ "$read_as" = "$expected" ] || fail "scripts/run $arguments: read as \"$read_as\", not \"$expected\""
done <<'ROWS'
|window|||
--scale 2|window||--scale 2|
--scale 1 --tall|window||--scale 1 --tall|
--tall --scale 2|window||--tall --scale 2|
--scale 2 --verbose --tall|window|--verbose|--scale 2 --tall|
--verbose|window|--verbose||
--headless|headless|||
console|console|||
--verbose console phone --user 7|console|--verbose||phone --user 7
console call --scale 2 --tall|console|||call --scale 2 --tall
--answer-payload 18 console|console|--answer-payload 18||
--verbose --answer-payload 018 console call|console|--verbose --answer-payload 18||call
--answer-payload 0 --tall|window|--answer-payload 0|--tall|
--answer-payload 127 console|console|--answer-payload 127||
console --answer-payload 18|console|||--answer-payload 18
ROWS

# console_arguments, row by row: SCRIPTS/RUN OPTIONS|WORDS|netphone's arguments, with the
# operator at 127.0.0.1:5999 and the log file n.log.
console_of() {
  local options=$1
  shift
  # shellcheck disable=SC2086  # the row's words
  (source "$root/scripts/lib/run-options.bash" && read_run_options $options console &&
    console_arguments 127.0.0.1:5999 n.log "$@" && echo "${console_args[*]}")
}
while IFS='|' read -r options words expected; do
  # shellcheck disable=SC2086
  given=$(console_of "$options" $words 2>&1)
  [ "$given" = "$expected" ] || fail "scripts/run $options console $words: netphone given \"$given\", not \"$expected\""
done <<'ROWS'
|phone|phone --server 127.0.0.1:5999 --user 10001 --log n.log
|call --number 13800138000|call --server 127.0.0.1:5999 --user 10001 --log n.log --number 13800138000
|phone --server 10.0.0.1:5060 --user 7|phone --log n.log --server 10.0.0.1:5060 --user 7
|phone --user 13800138000|phone --server 127.0.0.1:5999 --log n.log --user 13800138000
|call --server 10.0.0.1:5060 --number 1|call --user 10001 --log n.log --server 10.0.0.1:5060 --number 1
|phone --log mine.log|phone --server 127.0.0.1:5999 --user 10001 --log mine.log
--verbose|phone|phone --server 127.0.0.1:5999 --user 10001 --log n.log --verbose
--verbose|call --log mine.log --number 1|call --server 127.0.0.1:5999 --user 10001 --verbose --log mine.log --number 1
--verbose|phone --verbose|phone --server 127.0.0.1:5999 --user 10001 --log n.log --verbose
--answer-payload 18|phone|phone --server 127.0.0.1:5999 --user 10001 --log n.log
|--help|--help
--verbose|--help|--help
ROWS

# What scripts/run tells its window of the network, row by row: the routes (IPv4 lines of
# /proc/net/route after its header, ";" between lines; then IPv6 lines of /proc/net/ipv6_route),
# the caller's NETPHONE_NETWORK, and the network type the window is given ("-": none, its own
# detection decides) with whether the one line says so.
header='Iface	Destination	Gateway 	Flags	RefCnt	Use	Metric	Mask		MTU	Window	IRTT'
zero6=00000000000000000000000000000000
network_of() {  # IPV4_LINES IPV6_LINES CALLERS_TYPE
  { echo "$header"; tr ';' '\n' <<<"$1"; } >"$work/route"
  tr ';' '\n' <<<"$2" >"$work/ipv6_route"
  (
    if [ -n "$3" ]; then export NETPHONE_NETWORK=$3; else unset NETPHONE_NETWORK; fi
    source "$root/scripts/lib/host-network.bash"
    network_for_local_servers "$work/route" "$work/ipv6_route" >"$work/said"
    said=$(cat "$work/said")
    echo "${NETPHONE_NETWORK:--}|$([ -n "$said" ] && echo said)|$said"
  )
}
while IFS='|' read -r ipv4 ipv6 callers expected told; do
  ipv6=${ipv6//Z/$zero6}
  IFS='|' read -r given said line <<<"$(network_of "$ipv4" "$ipv6" "$callers")"
  [ "$given|$said" = "$expected|$told" ] ||
    fail "routes \"$ipv4\" / \"$ipv6\", NETPHONE_NETWORK=\"$callers\": window given \"$given\" ($said), not \"$expected\" ($told)"
  if [ -n "$said" ] && [ "$line" != "NetPhone: no network route on this host; the client is told it is on Wi-Fi, its servers are on loopback" ]; then
    fail "the line said: $line"
  fi
done <<'ROWS'
|||wifi|said
lo	0000007F	00000000	0001	0	0	0	000000FF|||wifi|said
eth0	00000000	0101A8C0	0003	0	0	100	00000000|||-|
wlan0	00000000	0101A8C0	0003	0	0	600	00000000;lo	0000007F	00000000	0001	0	0	0	000000FF|||-|
eth0	00000000	0101A8C0	0002	0	0	100	00000000|||wifi|said
eth0	00000000	00000000	0201	0	0	100	00000000|||wifi|said
eth0	0001A8C0	00000000	0001	0	0	100	00FFFFFF|||wifi|said
|Z 00 Z 00 Z 00000000 00000001 00000000 00000003 eth0||-|
|Z 00 Z 00 Z 00000000 00000001 00000000 00000001 lo||wifi|said
|Z 00 Z 00 Z ffffffff 00000001 00000000 00200200 lo||wifi|said
|fe800000000000000000000000000000 40 Z 00 Z 00000100 00000001 00000000 00000001 eth0||wifi|said
||mobile|mobile|
||none|none|
eth0	00000000	0101A8C0	0003	0	0	100	00000000||none|none|
ROWS
# A host with loopback alone, as the kernel writes its route files: the window is told.
if command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  # shellcheck disable=SC2016  # expanded in the namespace
  in_namespace=$(unshare -n bash -c 'ip link set lo up; unset NETPHONE_NETWORK; source "$1";
    network_for_local_servers >/dev/null; echo "${NETPHONE_NETWORK:--}"' - "$root/scripts/lib/host-network.bash" 2>&1)
  [ "$in_namespace" = wifi ] || fail "in a namespace with loopback alone: the window given \"$in_namespace\", not wifi"
fi

# A console run's recording never takes the name of an earlier one.
mkdir "$work/calls"
recording() { (source "$root/scripts/lib/run-options.bash" && unused_recording "$work/calls" heard); }
[ "$(recording)" = "$work/calls/heard-1.wav" ] || fail "first recording named $(recording)"
touch "$work/calls/heard-1.wav" "$work/calls/heard-9.wav" "$work/calls/heard-x.wav" "$work/calls/other-20.wav"
[ "$(recording)" = "$work/calls/heard-10.wav" ] || fail "recording after heard-9.wav named $(recording)"

finish
