#!/usr/bin/env bash
# A sanitizer suite's first run starts its longest programs first, by the plain suite's times
# (scripts/lib/program-costs.py): a program is expected to take what its tests took added up, a
# test of the same name in both what it took; CTest, given those, starts them longest first.
#   program_costs_test.sh SOURCE_DIR
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.bash
source "$(dirname "$0")/checks.bash"

# A "sanitizer" build of its own: each test a program of the build folder (one its tests'
# launcher runs, as under AddressSanitizer, for one of them) that notes it ran; each counts as
# two at two at a time, so they run one after another and the order is CTest's alone. Listed
# shortest first, as a build may well list them.
mkdir "$work/source"
cat >"$work/source/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(Costs NONE)
enable_testing()
foreach(name prog_new prog_a prog_c script_same prog_b)
  file(WRITE ${CMAKE_BINARY_DIR}/${name}.sh "echo ${name} >>\"$ORDER\"\n")
endforeach()
add_test(NAME prog_new COMMAND sh ${CMAKE_BINARY_DIR}/prog_new.sh)
add_test(NAME prog_a COMMAND sh ${CMAKE_BINARY_DIR}/prog_a.sh)
add_test(NAME prog_c COMMAND env sh ${CMAKE_BINARY_DIR}/prog_c.sh)
add_test(NAME script_same COMMAND sh ${CMAKE_BINARY_DIR}/script_same.sh)
add_test(NAME prog_b COMMAND sh ${CMAKE_BINARY_DIR}/prog_b.sh)
set_tests_properties(prog_new prog_a prog_c script_same prog_b PROPERTIES PROCESSORS 2)
EOF
cmake -S "$work/source" -B "$work/sanitizer" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the project did not configure"; finish; }
ctest --test-dir "$work/sanitizer" -N --show-only=json-v1 >"$work/sanitizer.json"

# The plain suite: a test each of prog_a and prog_c, two of prog_b (7 s in all, the longest
# program, though each of its tests is shorter than prog_c's), a script test by name; a test
# whose program the sanitizer build does not have, and one whose time was not kept.
plain=$work/plain
cat >"$work/plain.json" <<EOF
{"kind": "ctestInfo", "tests": [
  {"name": "A.One", "command": ["$plain/prog_a.sh", "--gtest_filter=A.One"]},
  {"name": "B.One", "command": ["$plain/prog_b.sh", "--gtest_filter=B.One"]},
  {"name": "B.Two", "command": ["$plain/prog_b.sh", "--gtest_filter=B.Two"]},
  {"name": "C.One", "command": ["$plain/prog_c.sh", "--gtest_filter=C.One"]},
  {"name": "script_same", "command": ["bash", "$root/tests/scripts/x.sh", "$root"]},
  {"name": "Gone.One", "command": ["$plain/prog_gone.sh"]},
  {"name": "A.Unkept", "command": ["$plain/prog_a.sh", "--gtest_filter=A.Unkept"]}
]}
EOF
cat >"$work/plain-costs.txt" <<'EOF'
A.One 3 1.0
B.One 2 3.5
B.Two 1 3.5
C.One 4 5.0
script_same 1 6.0
Gone.One 1 100.0
a line of another form
---
C.One
EOF

costs=$work/sanitizer/Testing/Temporary/CTestCostData.txt
order() {
  rm -f "$work/order"
  (cd "$work/sanitizer" && ORDER=$work/order ctest -j2 >"$work/ctest.log" 2>&1) ||
    { cat "$work/ctest.log"; fail "the tests did not pass"; }
  tr '\n' ' ' <"$work/order"
}
# With nothing to go by, CTest keeps the listed order: the longest program last.
[ "$(order)" = "prog_new prog_a prog_c script_same prog_b " ] || fail "with no times: ran $(order)"

rm -f "$costs"
mkdir -p "$(dirname "$costs")"
python3 "$root/scripts/lib/program-costs.py" "$work/plain-costs.txt" "$work/plain.json" "$plain" \
  "$work/sanitizer.json" "$work/sanitizer" "$costs" || fail "program-costs.py failed"
expected='prog_a 0 1.0000
prog_c 0 5.0000
script_same 0 6.0000
prog_b 0 7.0000
---'
[ "$(cat "$costs")" = "$expected" ] || fail "expected times: $(tr '\n' ',' <"$costs")"
[ "$(order)" = "prog_b script_same prog_c prog_a prog_new " ] || fail "with the plain suite's times: ran $(order)"

finish
