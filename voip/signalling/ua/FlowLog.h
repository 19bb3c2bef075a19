#pragma once
// The call-flow log: a short record of the SIP messages of the current registration or call
// (one compact entry per message sent or received, plus failure entries of the session
// layer), handed over as the detail of failure reports.
//
// One process-wide 3000-byte buffer. Entries are appended without separators; an entry that
// would reach offset 2995 is written at the start again (older text after it stays until the
// next reset), so the last five bytes stay zero and the buffer always holds a terminated
// string. Appends, resets and reads are serialised by the log's own lock.
#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace ua {

class FlowLog {
public:
    static constexpr std::size_t kSize = 3000;
    static constexpr std::size_t kLimit = 2995;  // an append never reaches this offset
    static constexpr std::size_t kEntrySize = 512;  // entries are at most 511 characters

    // The process's log. Tests start from a clean log with reset().
    static FlowLog& shared();

    void append(std::string_view line);
    // Write position back to the start and all bytes zero.
    void reset();
    // The zero-terminated string at the start of the buffer.
    std::string text() const;
    std::size_t position() const;

private:
    mutable std::mutex mutex_;
    std::array<char, kSize> buffer_{};
    std::size_t position_ = 0;
};

// The operations under the names the rest of the library uses.
void flow_log_append(std::string_view line);
void flow_log_reset();
std::string flow_log_text();

} // namespace ua
