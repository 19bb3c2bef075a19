# shellcheck shell=bash
# Sourced by the scripts first of all, so that `--help` and a wrong option are answered before
# anything is set up, built or started. A script's usage is its header comment (the lines after
# `#!` up to the first that is not a comment); its synopsis, the header's lines that start with
# the script's own name.

# script_usage SCRIPT: the header, on standard output.
script_usage() {
  sed -n '2,/^[^#]/{/^#/{s/^# \{0,1\}//;p}}' "$1"
}

# refuse_arguments SCRIPT REASON: the reason, the synopsis and where the rest is, on standard
# error; exit 2.
refuse_arguments() {
  local name
  name=scripts/$(basename "$1")
  {
    echo "$name: $2"
    echo "usage:"
    # A synopsis line, and the lines that continue it (indented past its name).
    awk -v name="$name" 'NR == 1 { next } !/^#/ { exit }
      { sub(/^# ?/, ""); match($0, /^ */); indent = RLENGTH }
      index($0, name) == indent + 1 { print; within = indent + length(name); next }
      within && indent > within { print; next }
      { within = 0 }' "$1"
    echo "($name --help says more)"
  } >&2
  exit 2
}

# answer_help SCRIPT ARGUMENT...: -h or --help among them prints the usage and exits 0.
answer_help() {
  local script=$1 argument
  shift
  for argument in "$@"; do
    case "$argument" in -h | --help) script_usage "$script"; exit 0 ;; esac
  done
}

# positional_arguments SCRIPT ARGUMENT...: for a script that takes no options, only words in
# their places: answers -h/--help, and refuses anything else that starts with "-".
positional_arguments() {
  local script=$1 argument
  shift
  answer_help "$script" "$@"
  for argument in "$@"; do
    case "$argument" in -*) refuse_arguments "$script" "unknown option $argument" ;; esac
  done
}
