#!/usr/bin/env bash
# `scripts/run console ARGS` reaches the operator it started: netphone, given the arguments and
# the password scripts/run's library gives it, registers with an operator on a free port as the
# test account; a password of the caller's own is the one used. What it prints is its own: the
# library's log goes to the log file it is given.
#   run_console_test.sh SOURCE_DIR OPERATOR_SIM NETPHONE
set -uo pipefail
root=$1 operator=$2 netphone=$3
work=$(mktemp -d)
operator_pid=""
trap '[ -n "$operator_pid" ] && kill "$operator_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=../../scripts/lib/run-options.bash
source "$root/scripts/lib/run-options.bash"
# shellcheck source=checks.bash
source "$(dirname "$0")/checks.bash"

"$operator" --config "$root/resources/vasoClientConfigureFile.json" --media none \
  --http-port 0 --sip-port 0 --contact-backup-port 0 --social-port 0 >"$work/operator.log" 2>&1 &
operator_pid=$!
sip_port=""
for _ in $(seq 300); do
  sip_port=$(sed -n 's/^operator_sim: SIP server on sip:127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/operator.log")
  [ -n "$sip_port" ] && break
  sleep 0.1
done
[ -n "$sip_port" ] || { cat "$work/operator.log"; echo "FAILED: the operator did not start"; exit 1; }

# phone WORDS...: netphone phone as scripts/run console runs it, told to quit at once; its
# output in $work/phone.out, its status in status.
phone() {
  console_arguments "127.0.0.1:$sip_port" "$work/netphone.log" phone "$@"
  mkdir -p "$work/home"
  (export_console_password &&
    echo quit | NETPHONE_HOME="$work/home" timeout 60 "$netphone" "${console_args[@]}" >"$work/phone.out" 2>&1)
  status=$?
}

unset NETPHONE_SIP_PASSWORD
phone
[ "$status" -eq 0 ] && grep -q "^registered as 10001 at 127.0.0.1:$sip_port" "$work/phone.out" ||
  fail "scripts/run console phone: did not register (exit $status): $(tail -3 "$work/phone.out")"
grep -q "INFO \[SoftPhone\]" "$work/netphone.log" ||
  fail "the library's log is not in the log file: $(head -3 "$work/netphone.log")"
! grep -q "INFO \[\|warning-" "$work/phone.out" ||
  fail "the library's log is among the console's lines: $(grep -m1 "INFO \[\|warning-" "$work/phone.out")"
phone --user 13800138000
grep -q "^registered as 13800138000 at 127.0.0.1:$sip_port" "$work/phone.out" ||
  fail "scripts/run console phone --user 13800138000: did not register: $(tail -3 "$work/phone.out")"
# The caller's own password is used, not the test account's: this one is refused.
NETPHONE_SIP_PASSWORD=not-the-password phone
[ "$status" -ne 0 ] && grep -q "not registered" "$work/phone.out" ||
  fail "a password of the caller's own was not the one used (exit $status): $(tail -3 "$work/phone.out")"

finish
