# shellcheck shell=bash
# Sourced by the measuring scripts. A login without a session (a container, a cron job) has no
# $XDG_RUNTIME_DIR: every Qt program they start (ours, the floors, the peers) then warns
# ("QStandardPaths: XDG_RUNTIME_DIR not set") and makes runtime-<user> in the temporary folder,
# which outlives the run. use_own_runtime_dir FOLDER: one of their own below FOLDER (the
# script's temporary folder, removed at its end), unless the login has one.
use_own_runtime_dir() {
  [ -n "${XDG_RUNTIME_DIR:-}" ] && return 0
  mkdir -m 700 "$1/runtime"
  export XDG_RUNTIME_DIR=$1/runtime
}
