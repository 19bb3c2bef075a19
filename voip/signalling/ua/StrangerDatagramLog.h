#pragma once
// What the log says of datagrams dropped because they come from no configured SIP server
// (and belong to no live dialog whose far end is where they come from). Anyone can send
// them, as fast as they like, so each gets no line of its own: within an interval the first
// from a source is logged (for the first few sources), the rest are counted, and once the
// interval is over one line gives the counts by source. A flood so costs a bounded number
// of lines per interval and the log still names who sent it.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ua {

class StrangerDatagramLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kInterval{60};
    // Sources logged by name within one interval; datagrams of any further source are
    // counted together.
    static constexpr std::size_t kNamedSources = 8;

    // The lines to log for a datagram from `source` ("host:port") dropped at `now`: the
    // summary of an interval that is over, then the first line of a source, each when due.
    std::vector<std::string> dropped(const std::string& source, Clock::time_point now);
    // The summary of the interval when it is over at `now` and held datagrams not logged.
    std::optional<std::string> summaryDue(Clock::time_point now);

private:
    struct Source {
        std::string name;
        std::size_t unlogged = 0;
    };
    std::string summary() const;

    std::optional<Clock::time_point> intervalStart_;
    std::vector<Source> named_;
    std::size_t unnamed_ = 0;  // datagrams of sources past the named ones
};

}  // namespace ua
