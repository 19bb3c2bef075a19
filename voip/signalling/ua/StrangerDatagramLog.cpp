/*
 * Counts dropped datagrams per interval. dropped() first closes an interval that is over, then
 * opens one when none is open, so an interval starts at the first drop after the last one closed.
 * A source already seen in the interval only adds to its count. A new source gets a line while
 * fewer than kNamedSources are named; after that its drops go to the shared unnamed count.
 */
#include "voip/signalling/ua/StrangerDatagramLog.h"

#include <algorithm>

namespace ua {

std::vector<std::string> StrangerDatagramLog::dropped(const std::string& source,
                                                      Clock::time_point now) {
    std::vector<std::string> lines;
    if (auto over = summaryDue(now)) lines.push_back(std::move(*over));
    if (!intervalStart_) intervalStart_ = now;
    const auto known = std::find_if(named_.begin(), named_.end(),
                                    [&](const Source& s) { return s.name == source; });
    if (known != named_.end()) {
        ++known->unlogged;
    } else if (named_.size() < kNamedSources) {
        named_.push_back({source, 0});
        lines.push_back("Datagram from " + source + " ignored: not a configured SIP server");
    } else {
        ++unnamed_;
    }
    return lines;
}

std::optional<std::string> StrangerDatagramLog::summaryDue(Clock::time_point now) {
    // Nothing closes before kInterval has passed since the first drop; at exactly 60 s it does.
    if (!intervalStart_ || now - *intervalStart_ < kInterval) return std::nullopt;
    const bool heldBack = unnamed_ > 0 || std::any_of(named_.begin(), named_.end(),
                                                      [](const Source& s) { return s.unlogged > 0; });
    std::optional<std::string> line;
    // A summary only when something went unlogged; a source whose one datagram got its line adds
    // nothing.
    if (heldBack) line = summary();
    // The state is cleared either way, so the next drop opens a fresh interval and names its
    // source again.
    intervalStart_.reset();
    named_.clear();
    unnamed_ = 0;
    return line;
}

std::string StrangerDatagramLog::summary() const {
    std::string line = "More datagrams ignored in the " + std::to_string(kInterval.count()) +
                       " s from the first, not from a configured SIP server:";
    const char* separator = " ";
    for (const Source& source : named_) {
        // Sources with nothing beyond their logged first datagram are left out of the line.
        if (source.unlogged == 0) continue;
        line += separator + std::to_string(source.unlogged) + " from " + source.name;
        separator = ", ";
    }
    if (unnamed_ > 0) line += separator + std::to_string(unnamed_) + " from other sources";
    return line;
}

}  // namespace ua
