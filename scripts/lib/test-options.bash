# shellcheck shell=bash
# scripts/test's reading of its arguments, apart from what it does with them, so that the
# reading can be tried without setting up, building or running anything.

# read_test_options SCRIPT ARGUMENT...: sets test_pattern (empty: the whole suite). -h/--help
# prints the usage and exits 0; anything else than none or `-R PATTERN` exits 2 saying why.
read_test_options() {
  local script=$1
  shift
  test_pattern=""
  answer_help "$script" "$@"
  [ $# -gt 0 ] || return 0
  case "$1" in
    -R)
      [ $# -ge 2 ] && [ -n "$2" ] || refuse_arguments "$script" "-R takes a pattern of test names"
      [ $# -eq 2 ] || refuse_arguments "$script" "-R takes one pattern (given: ${*:2})"
      test_pattern=$2 ;;
    -*) refuse_arguments "$script" "unknown option $1" ;;
    *) refuse_arguments "$script" "unknown word $1 (a pattern of test names follows -R)" ;;
  esac
}
