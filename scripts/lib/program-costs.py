"""The time CTest expects each test of a sanitizer build to take, from what the plain suite's
tests took: there a test is one test of a program, under the sanitizers one program with all
its tests. CTest starts the tests it expects to take longest first; with nothing to go by (a
fresh clone's first run) it starts them in the order the build lists them, and the longest
programs, started last, would be the run's tail with the other cores idle.

  program-costs.py PLAIN_COSTS PLAIN_LISTING PLAIN_DIR SANITIZER_LISTING SANITIZER_DIR OUT

PLAIN_COSTS: the plain build's Testing/Temporary/CTestCostData.txt ("NAME RUNS SECONDS" lines,
then "---" and the tests that failed). The listings: `ctest -N --show-only=json-v1` of each build.
OUT, in the same form: for each sanitizer test, the seconds of the plain test of the same name,
else the sum of the plain tests run by the same program (the same path in its build folder);
a test neither names is left out (CTest then takes it for one of no cost). Each is written as
run no time yet, so that its first run's own time replaces the estimate rather than being
averaged with it.
"""
import json
import os
import sys


def read_costs(path):
    costs = {}
    with open(path) as lines:
        for line in lines:
            line = line.rstrip("\n")
            if line == "---":
                break
            words = line.split(" ")
            if len(words) != 3:
                continue
            try:
                costs[words[0]] = float(words[2])
            except ValueError:
                continue
    return costs


def programs_in(test, build_dir):
    """The words of the test's command that are files of its build folder, as paths within it."""
    found = []
    for word in test.get("command", []):
        if os.path.isabs(word):
            path = os.path.relpath(os.path.realpath(word), build_dir)
            if not path.startswith(".."):
                found.append(path)
    return found


def main(plain_costs, plain_listing, plain_dir, sanitizer_listing, sanitizer_dir, out):
    costs = read_costs(plain_costs)
    plain_dir = os.path.realpath(plain_dir)
    sanitizer_dir = os.path.realpath(sanitizer_dir)
    with open(plain_listing) as listing:
        plain_tests = json.load(listing).get("tests", [])
    by_program = {}
    for test in plain_tests:
        name = test.get("name")
        programs = programs_in(test, plain_dir)
        if name in costs and programs:
            by_program[programs[0]] = by_program.get(programs[0], 0.0) + costs[name]
    with open(sanitizer_listing) as listing:
        sanitizer_tests = json.load(listing).get("tests", [])
    lines = []
    for test in sanitizer_tests:
        name = test.get("name")
        if name in costs:
            cost = costs[name]
        else:
            cost = next((by_program[p] for p in programs_in(test, sanitizer_dir) if p in by_program), None)
        if cost is not None and " " not in name:
            lines.append(f"{name} 0 {cost:.4f}\n")
    with open(out, "w") as written:
        written.writelines(lines)
        written.write("---\n")


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    main(*sys.argv[1:])
