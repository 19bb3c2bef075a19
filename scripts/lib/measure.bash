# shellcheck shell=bash disable=SC2154  # client_pid and work are the caller's
# scripts/measure-idle's readings of a process from /proc, apart from what it starts, so that
# they can be tried on a process of a test's own. They read the process $client_pid and leave
# their files in $work, both the caller's.

# One line a thread, all read in one pass: TID:NAME voluntary-context-switches CPU-nanoseconds.
# The CPU time comes from schedstat, in nanoseconds (the clock ticks of /proc/PID/stat are
# 10 ms: an idle program's few tenths of a millisecond a second would read as 0 or 1 tick). A
# wake-up is a voluntary switch: the thread waited and was woken; the involuntary ones are
# other programs taking its core, which grow with the machine's load, not with the client.
# A thread that ends between the listing of the threads and the reading of its files is left
# out (read as files given to awk, one gone would end awk, mawk without a line: the whole
# reading lost, and the process read as idle).
per_thread() {
  awk 'function first(file,   line) { line = ""; getline line <file; close(file); return line }
    BEGIN {
      for (i = 1; i < ARGC; i++) {
        task = ARGV[i]; n = split(task, part, "/"); tid = part[n]
        split(first(task "/schedstat"), schedstat, " ")
        name = ""; woke = ""
        while ((getline line <(task "/status")) > 0) {
          if (line ~ /^Name:/) { sub(/^Name:[ \t]*/, "", line); gsub(/[ \t]/, "_", line); name = line }
          else if (line ~ /^voluntary_ctxt_switches:/) { split(line, field, /[ \t]+/); woke = field[2] }
        }
        close(task "/status")
        if (schedstat[1] != "" && woke != "") printf "%s:%s %s %s\n", tid, name, woke, schedstat[1]
      }
    }' /proc/"$client_pid"/task/* | sort
}
load() { cut -d' ' -f1-3 /proc/loadavg; }
resident() { awk '/^VmRSS:/ {printf "%.1f MiB", $2 / 1024}' "/proc/$client_pid/status"; }
# measure TITLE UNIT SECONDS: the client's CPU and wake-ups over that many seconds from now,
# the whole process and each thread from the same two readings, divided by the time between
# them. A thread that ended in between takes its figures with it; one that began counts from 0.
# The whole process's figures are also left in $work/figures ("CPU wake-ups resident-MiB").
measure() {
  local t0 t1
  t0=$(date +%s.%N); per_thread >"$work/threads.before"
  sleep "$3"
  t1=$(date +%s.%N); per_thread >"$work/threads.after"
  # A reading with no thread is of a process that is gone, not of one that did nothing.
  [ -s "$work/threads.before" ] && [ -s "$work/threads.after" ] ||
    { echo "$1: not measured, process $client_pid has no thread to read (it ended?)"; exit 1; }
  join -a 2 -e 0 -o 0,1.2,1.3,2.2,2.3 "$work/threads.before" "$work/threads.after" 2>/dev/null |
    awk -v s="$(echo "$t1 - $t0" | bc)" -v title="$1" -v unit="$2" -v load="$(load)" -v rss="$(resident)" \
      -v figures="$work/figures" '
    { w = $4 - $2; c = $5 - $3; woke += w; cpu += c
      if (w > 0 || c > 0) lines = lines sprintf("    thread %-24s %6.2f %7.3f\n", $1, w / s, c / 1e6 / s) }
    END { printf "%s: %.3f ms CPU per %s, %.2f wake-ups per second (%d s, load %s)\n", title, cpu / 1e6 / s, unit, woke / s, s, load
          printf "  resident memory: %s\n  each thread: wake-ups per second, CPU ms per second\n%s", rss, lines
          printf "%.6f %.4f %s\n", cpu / 1e6 / s, woke / s, rss + 0 >figures }'
}

# wait_for_port PID PORT SECONDS NAME LOG: waits until the process holds that UDP port, as long
# as it runs, at most SECONDS (a program with a window can take long to start on a busy
# machine). When it does not, says why (it ended, and with which status, or it runs without
# that port, and which it holds) and what it wrote in LOG, and returns 1.
wait_for_port() {
  local pid=$1 port=$2 seconds=$3 name=$4 log=$5 deadline status held
  deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$deadline" ]; do
    listens_on "$pid" "$port" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    held=$(ss -Hulnp 2>/dev/null | awk -v p="pid=$pid," 'index($0, p) { print $4 }' | tr '\n' ' ')
    echo "$name: did not take SIP port $port within $seconds s; still running, holding UDP ${held:-no port}; not measured."
  else
    status=0
    wait "$pid" 2>/dev/null || status=$?
    echo "$name: ended with status $status before it took SIP port $port; not measured."
  fi
  if [ -s "$log" ]; then
    echo "  its output (last 20 lines):"
    tail -20 "$log" | sed 's/^/  /'
  else
    echo "  it wrote nothing."
  fi
  return 1
}
listens_on() {  # PID PORT: the process holds that UDP port
  ss -Hulnp "sport = :$2" 2>/dev/null | grep -q "pid=$1,"
}
