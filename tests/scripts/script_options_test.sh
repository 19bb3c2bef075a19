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

# What scripts/run refuses, with the reason: a first line naming what is wrong, then the usage.
while IFS='|' read -r arguments reason; do
  # shellcheck disable=SC2086  # the row's words
  run_script run $arguments
  [ "$status" -eq 2 ] || fail "scripts/run $arguments: exit $status, not 2"
  head -1 "$work/err" | grep -q "^scripts/run: .*$reason" ||
    fail "scripts/run $arguments: first line \"$(head -1 "$work/err")\" does not say \"$reason\""
  grep -q "^usage: scripts/run" "$work/err" || fail "scripts/run $arguments: no usage on standard error"
done <<'ROWS'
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

# console_arguments, row by row: WORDS|netphone's arguments, with the operator at 127.0.0.1:5999.
console_of() {
  (source "$root/scripts/lib/run-options.bash" && console_arguments 127.0.0.1:5999 "$@" &&
    echo "${console_args[*]}")
}
while IFS='|' read -r words expected; do
  # shellcheck disable=SC2086
  given=$(console_of $words 2>&1)
  [ "$given" = "$expected" ] || fail "scripts/run console $words: netphone given \"$given\", not \"$expected\""
done <<'ROWS'
phone|phone --server 127.0.0.1:5999 --user 10001
call --number 13800138000|call --server 127.0.0.1:5999 --user 10001 --number 13800138000
phone --server 10.0.0.1:5060 --user 7|phone --server 10.0.0.1:5060 --user 7
phone --user 13800138000|phone --server 127.0.0.1:5999 --user 13800138000
call --server 10.0.0.1:5060 --number 1|call --user 10001 --server 10.0.0.1:5060 --number 1
--help|--help
ROWS

# A console run's recording never takes the name of an earlier one.
mkdir "$work/calls"
recording() { (source "$root/scripts/lib/run-options.bash" && unused_recording "$work/calls" heard); }
[ "$(recording)" = "$work/calls/heard-1.wav" ] || fail "first recording named $(recording)"
touch "$work/calls/heard-1.wav" "$work/calls/heard-9.wav" "$work/calls/heard-x.wav" "$work/calls/other-20.wav"
[ "$(recording)" = "$work/calls/heard-10.wav" ] || fail "recording after heard-9.wav named $(recording)"

finish
