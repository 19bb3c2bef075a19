# shellcheck shell=bash
# Sourced by scripts/run and scripts/test: how a build folder is made, configured and built, and
# how the build's progress is told while its own output goes to a log.

# fresh_build_folder DIR: a build folder made earlier with another generator or compiler is
# removed, to be made anew (Ninja, $CXX).
fresh_build_folder() {
  local cache=$1/CMakeCache.txt
  if [ -f "$cache" ] && { ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$cache" ||
      ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=$(command -v "${CXX:-c++}")\$" "$cache"; }; then
    rm -rf "$1"
  fi
  return 0
}

# configured_as DIR SOURCE_DIR OPTION...: true when DIR was configured by CMake with Ninja for
# SOURCE_DIR, its build files were written, and its cache holds each -DNAME=VALUE among the
# options as given. Configuring again would then change nothing: what it depends on besides
# (the CMakeLists, the CMake modules they read, the folders they glob, the cache itself), ninja
# watches, and it runs CMake again by itself before building when one of them changed.
configured_as() {
  local dir=$1 source_dir=$2 option name value
  shift 2
  local cache=$dir/CMakeCache.txt
  [ -f "$cache" ] && [ -f "$dir/build.ninja" ] || return 1
  grep -qxF 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache" &&
    grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$source_dir" "$cache" || return 1
  for option in "$@"; do
    case "$option" in
      -D*=*)
        name=${option#-D}
        value=${name#*=}
        name=${name%%=*}
        name=${name%%:*}
        # NAME:TYPE=VALUE, the value as given (a list keeps its semicolons).
        awk -v name="$name" -v value="$value" '
          index($0, name ":") == 1 && substr($0, index($0, "=") + 1) == value &&
            substr($0, 1, index($0, "=") - 1) ~ ("^" name ":[A-Z]+$") { found = 1; exit }
          END { exit !found }' "$cache" || return 1 ;;
      *) return 1 ;;  # an option this check cannot read: configure
    esac
  done
  return 0
}

# build_progress PREFIX TTY(0|1) < the build's output
# Ninja's status lines ("[12/187] Building ...", each as a step ends) become the progress: one
# line redrawn on a terminal, a line each tenth of the way otherwise. A build with nothing to do
# says so, its line starting with PREFIX.
build_progress() {
  local prefix=$1 tty=$2 line done total percent steps=0 next_tenth=0
  while IFS= read -r line; do
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]] || continue
    [[ $line == *"Re-checking globbed directories"* ]] && continue
    done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    percent=$(( 100 * done / total ))
    if [ "$tty" = 1 ]; then
      [ "$steps" -eq 0 ] && echo
      printf '\r  [%d/%d] %d%%' "$done" "$total" "$percent"
    elif [ "$percent" -ge "$next_tenth" ]; then
      printf '  [%d/%d] %d%%\n' "$done" "$total" "$percent"
      next_tenth=$(( percent / 10 * 10 + 10 ))
    fi
    steps=$(( steps + 1 ))
  done
  if [ "$steps" -gt 0 ]; then
    [ "$tty" = 1 ] && echo
  else
    [ "$tty" = 1 ] && printf '\r\033[K'
    echo "${prefix}nothing to build, the programs are up to date"
  fi
  return 0
}

# built_with_progress PREFIX LOG COMMAND...: runs the build command, its whole output into LOG
# and its progress (build_progress) on standard output; the command's status, pipefail or not
# (a build run by `bash -c` has it not).
built_with_progress() {
  local prefix=$1 log=$2 tty=0
  shift 2
  [ -t 1 ] && tty=1
  "$@" 2>&1 | tee "$log" | build_progress "$prefix" "$tty"
  return "${PIPESTATUS[0]}"
}
