#!/usr/bin/env bash
# How scripts/run and scripts/test build (scripts/lib/build.bash): a folder configured with the
# same options is not configured again, any other is; the build's progress is told a tenth at a
# time, and a build with nothing to do says so; a failed build fails, whatever shell runs it.
#   build_library_test.sh SOURCE_DIR
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../../scripts/lib/build.bash
source "$root/scripts/lib/build.bash"
# shellcheck source=checks.bash
source "$(dirname "$0")/checks.bash"

# A project of its own, configured once as the scripts configure theirs.
mkdir "$work/source"
cat >"$work/source/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(Tiny NONE)
option(TINY_TESTS "" ON)
set(TINY_SANITIZE "" CACHE STRING "")
set(TINY_BATCH 8 CACHE STRING "")
EOF
(cd "$work/source" && cmake -S . -B "$work/build" -G Ninja -DTINY_TESTS=OFF "-DTINY_SANITIZE=address;undefined" \
  -DTINY_BATCH=0 >"$work/configure.log" 2>&1) || { cat "$work/configure.log"; fail "the project did not configure"; finish; }

# OPTIONS|whether configured_as holds (yes or no), row by row.
while IFS='|' read -r options expected; do
  # shellcheck disable=SC2086  # the row's words
  if configured_as "$work/build" "$work/source" $options; then answer=yes; else answer=no; fi
  [ "$answer" = "$expected" ] || fail "configured as \"$options\": $answer, not $expected"
done <<'ROWS'
-DTINY_TESTS=OFF -DTINY_SANITIZE=address;undefined -DTINY_BATCH=0|yes
-DTINY_BATCH=0|yes
-DTINY_TESTS:BOOL=OFF|yes
|yes
-DTINY_TESTS=ON|no
-DTINY_TESTS=off|no
-DTINY_BATCH=8|no
-DTINY_BATCH=|no
-DTINY_SANITIZE=address|no
-DTINY_SANITIZE=thread|no
-DTINY_OTHER=1|no
-DTINY_B=0|no
-DTINY_BATCH=0 -Wdev|no
-UTINY_BATCH|no
ROWS
configured_as "$work/build" "$work/elsewhere" -DTINY_BATCH=0 && fail "configured for another source folder: holds"
mv "$work/build/build.ninja" "$work/build.ninja"
configured_as "$work/build" "$work/source" -DTINY_BATCH=0 && fail "no build.ninja (its generation never ended): holds"
mv "$work/build.ninja" "$work/build/build.ninja"
sed -i 's/^CMAKE_GENERATOR:INTERNAL=.*/CMAKE_GENERATOR:INTERNAL=Unix Makefiles/' "$work/build/CMakeCache.txt"
configured_as "$work/build" "$work/source" -DTINY_BATCH=0 && fail "configured for Makefiles: holds"
configured_as "$work/nothing" "$work/source" && fail "a folder never configured: holds"

# build_progress: ninja's status lines (amid the compilers' own) told at the first step, then a
# tenth at a time.
ninja_lines() {  # TOTAL
  local step
  echo "[1/$1] Re-checking globbed directories..."
  for step in $(seq "$1"); do
    echo "[$step/$1] Building CXX object part$step.o"
    echo "warning: something the compiler said"
  done
}
told=$(ninja_lines 40 | build_progress "p: " 0)
expected=$(for step in 1 4 8 12 16 20 24 28 32 36 40; do printf '  [%d/40] %d%%\n' "$step" $((step * 100 / 40)); done)
[ "$told" = "$expected" ] || fail "40 steps told as: $(tr '\n' ',' <<<"$told")"
told=$(ninja_lines 3 | build_progress "p: " 0)
[ "$told" = "$(printf '  [1/3] 33%%\n  [2/3] 66%%\n  [3/3] 100%%')" ] || fail "3 steps told as: $(tr '\n' ',' <<<"$told")"
told=$(printf '[1/1] Re-checking globbed directories...\nninja: no work to do.\n' | build_progress "p: " 0)
[ "$told" = "p: nothing to build, the programs are up to date" ] || fail "nothing to build told as: $told"

# built_with_progress: the whole output in the log, the build's status its own, in a shell
# without pipefail too (the background build's).
failing_build() { ninja_lines 2; echo "error: it broke"; return 3; }
export -f failing_build ninja_lines build_progress built_with_progress
status=0
bash -c 'built_with_progress "p: " "$1" failing_build' - "$work/build.log" >"$work/told" || status=$?
[ "$status" -eq 3 ] || fail "a failed build, without pipefail: status $status, not 3"
grep -q "^error: it broke" "$work/build.log" || fail "the build's own output is not in its log"
grep -q "error" "$work/told" && fail "the build's own output told beside its progress"
grep -qxF "  [2/2] 100%" "$work/told" || fail "a failed build's progress not told: $(cat "$work/told")"

finish
