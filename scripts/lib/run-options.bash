# shellcheck shell=bash
# scripts/run's reading of its arguments, apart from what it does with them, so that the reading
# can be tried without setting up, building or starting anything.

run_usage() {
  echo "usage: scripts/run [--verbose] [--answer-payload PT] [--tall] [--scale 1|2] | scripts/run --headless |"
  echo "       scripts/run [--verbose] [--answer-payload PT] console [ARGS]"
  echo "  --verbose             the local operator logs every request it receives, and the console"
  echo "                        client's library log reaches the terminal too"
  echo "  --answer-payload PT   the local operator answers calls with that payload type (0-127), not with"
  echo "                        the client's first offered codec (SILK): 18 for G.729"
  echo "  --tall, --scale 1|2   the client window's own options (app/NetPhone --help), passed to it"
  echo "  --headless            no window: the first-launch and direct-call journeys, their screens kept as PNGs"
  echo "  console [ARGS]        the console client (tools/netphone) instead of the window; ARGS are"
  echo "                        netphone's, given the local operator's SIP address and test account"
}

# refuse_run REASON: the reason and the usage on standard error; exit 2.
refuse_run() {
  echo "scripts/run: $1" >&2
  run_usage >&2
  exit 2
}

# read_run_options ARGUMENT...: sets run_mode (window, headless or console), operator_options,
# window_options, console_words (what follows `console`) and run_verbose (1 with --verbose).
# -h/--help prints the usage and exits 0; a word it does not know or a combination it refuses
# exits 2 saying why.
read_run_options() {
  run_mode=window
  operator_options=()
  window_options=()
  console_words=()
  run_verbose=""
  local headless="" verbose="" answer_payload=""
  # The operator's options and the window's, in any order; the console and the journeys have no window.
  while [ $# -gt 0 ]; do
    case "$1" in
      -h | --help) run_usage; exit 0 ;;
      --verbose) verbose=--verbose ;;
      --answer-payload)
        [[ ${2:-} =~ ^[0-9]{1,3}$ ]] && [ "$((10#$2))" -le 127 ] ||
          refuse_run "--answer-payload takes a payload type, 0 to 127${2:+, not $2}"
        answer_payload=$((10#$2))
        shift ;;
      --tall) window_options+=(--tall) ;;
      --scale)
        case "${2:-}" in 1 | 2) ;; *) refuse_run "--scale takes 1 or 2${2:+, not $2}" ;; esac
        window_options+=(--scale "$2")
        shift ;;
      --headless) headless=--headless ;;
      console)
        run_mode=console
        shift
        console_words=("$@")
        break ;;
      -*) refuse_run "unknown option $1" ;;
      *) refuse_run "unknown word $1 (the console client's ARGS follow \`console\`)" ;;
    esac
    shift
  done
  if [ -n "$verbose" ]; then
    operator_options+=("$verbose")
    run_verbose=1
  fi
  [ -n "$answer_payload" ] && operator_options+=(--answer-payload "$answer_payload")
  if [ -n "$headless" ]; then
    local others=("${operator_options[@]}" "${window_options[@]}")
    [ "$run_mode" = console ] && others+=(console)
    [ ${#others[@]} -eq 0 ] || refuse_run "--headless takes no other option (given: ${others[*]}): the journeys have no window and start an operator of their own"
    run_mode=headless
  elif [ "$run_mode" = console ] && [ ${#window_options[@]} -gt 0 ]; then
    refuse_run "${window_options[*]} are the window's options; the console client has no window"
  fi
  return 0
}

# The local operator's test account (tools/operator_sim): user 10001, whose SIP password is the
# MD5 hex of the account password 123456.
run_test_user=10001
run_test_sip_password() { printf '%s' 123456 | md5sum | cut -d' ' -f1; }
# The console client's SIP password, through the environment (never the command line): the
# test account's, unless the caller's environment has one of its own.
export_console_password() {
  export NETPHONE_SIP_PASSWORD
  NETPHONE_SIP_PASSWORD=${NETPHONE_SIP_PASSWORD:-$(run_test_sip_password)}
}

# console_arguments SIP_ADDRESS LOG WORD...: sets console_args, netphone's arguments: `phone`
# and `call` get the operator's SIP address (--server), the test account's user (--user) and
# the log file LOG for the library's own output (--log) unless the words name their own, and
# --verbose (that output on the terminal too) when scripts/run was given it; other words are
# passed as they are.
console_arguments() {
  local address=$1 log=$2
  shift 2
  console_args=("$@")
  case "${1:-}" in phone | call) ;; *) return 0 ;; esac
  local word has_server="" has_user="" has_log="" has_verbose=""
  for word in "${@:2}"; do
    case "$word" in
      --server) has_server=1 ;;
      --user) has_user=1 ;;
      --log) has_log=1 ;;
      --verbose) has_verbose=1 ;;
    esac
  done
  console_args=("$1")
  [ -n "$has_server" ] || console_args+=(--server "$address")
  [ -n "$has_user" ] || console_args+=(--user "$run_test_user")
  [ -n "$has_log" ] || console_args+=(--log "$log")
  [ -z "${run_verbose:-}" ] || [ -n "$has_verbose" ] || console_args+=(--verbose)
  console_args+=("${@:2}")
}

# unused_recording DIR NAME: DIR/NAME-N.wav, N one past the highest such file in DIR (1 when
# none), so that a recording of an earlier run is never written over.
unused_recording() {
  local highest=0 file number
  for file in "$1/$2"-*.wav; do
    number=${file##*/"$2"-}
    number=${number%.wav}
    [[ $number =~ ^[0-9]+$ ]] && [ $((10#$number)) -gt "$highest" ] && highest=$((10#$number))
  done
  echo "$1/$2-$((highest + 1)).wav"
}
