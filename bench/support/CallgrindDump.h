#pragma once
// Instruction counts for benches run under callgrind, read back by the bench itself so that
// the run prints them beside its times:
//   valgrind --tool=callgrind BENCH ...
// (callgrind's own output file names: a bench run with --callgrind-out-file gets none).
#include <cstdint>
#include <optional>

namespace bench_support {

// Under callgrind: zeroes the counts of every thread (the work measured starts now).
// Elsewhere nothing.
void callgrindStart();
// Under callgrind: dumps the counts since callgrindStart (or the last dump) as `reason` and
// returns the instructions in that dump. Elsewhere, or when the dump cannot be read: none.
std::optional<std::uint64_t> callgrindDump(const char* reason);

}  // namespace bench_support
