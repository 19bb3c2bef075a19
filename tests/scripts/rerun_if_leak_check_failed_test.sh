#!/usr/bin/env bash
# The AddressSanitizer run's launcher runs a program once more only when LeakSanitizer's own
# check failed; a leak found, a failed test or a crash (AddressSanitizer's,
# UndefinedBehaviorSanitizer's or a signal's) keeps its first verdict.
#   rerun_if_leak_check_failed_test.sh LAUNCHER
set -uo pipefail
launcher=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A stand-in program: each run takes the next line of its script ("STATUS MESSAGE"; a \n in the
# message starts another line of its output).
cat >"$work/program" <<'PROGRAM'
#!/usr/bin/env bash
runs=$(($(cat "$0.runs" 2>/dev/null || echo 0) + 1))
echo "$runs" >"$0.runs"
read -r status message < <(sed -n "${runs}p" "$0.script")
printf '%b\n' "$message"
exit "$status"
PROGRAM
chmod +x "$work/program"

fatal='==1==LeakSanitizer has encountered a fatal error.'
leaks='==1==ERROR: LeakSanitizer: detected memory leaks'
# case name | the runs' script (runs separated by ;) | the launcher's status | runs made
while IFS='|' read -r name script expected_status expected_runs; do
  rm -f "$work/program.runs"
  tr ';' '\n' <<<"$script" | sed "s/FATAL/$fatal/; s/LEAKS/$leaks/" >"$work/program.script"
  "$launcher" "$work/program" >"$work/out" 2>&1
  status=$?
  runs=$(cat "$work/program.runs")
  if [ "$status" != "$expected_status" ] || [ "$runs" != "$expected_runs" ]; then
    echo "FAILED: $name: status $status after $runs runs, expected $expected_status after $expected_runs"
    failures=$((failures + 1))
  fi
done <<'CASES'
passes once|0 ok|0|1
exits 0 with the line in its output|0 FATAL|0|1
check failed, then passes|1 FATAL;0 ok|0|2
check failed twice|1 FATAL;1 FATAL|1|2
leak found|1 LEAKS;0 ok|1|1
test failed|1 [  FAILED  ] A.B;0 ok|1|1
test failed, then the check failed|1 [  FAILED  ] A.B\nFATAL;0 ok|1|1
leak found, then the check failed|1 LEAKS\nFATAL;0 ok|1|1
crashed, then the check failed|1 ==1==ERROR: AddressSanitizer: heap-use-after-free\nFATAL;0 ok|1|1
undefined behaviour, then the check failed|1 a.cpp:3:5: runtime error: signed integer overflow\nFATAL;0 ok|1|1
crashed under UndefinedBehaviorSanitizer, then the check failed|1 ==1==ERROR: UndefinedBehaviorSanitizer: SEGV on unknown address 0x000000000000\nFATAL;0 ok|1|1
killed by a signal, the check's line in its output|134 FATAL;0 ok|134|1
CASES
[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
