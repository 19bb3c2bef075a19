/*
 * Tests the log kept for datagrams dropped because their source is not a configured SIP server.
 * dropped returns the lines to write now, and summaryDue returns the count line once an interval
 * is over. An interval starts at the first dropped datagram and lasts 60 s. That first source is
 * named at once and later datagrams are only counted, with a bounded number of sources counted by
 * name and the rest added together.
 */
#include "voip/signalling/ua/StrangerDatagramLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ua::StrangerDatagramLog;
using namespace std::chrono_literals;

// A fixed point on the log's own clock; each test passes times as offsets from it, so nothing
// waits in real time.
const StrangerDatagramLog::Clock::time_point kStart{1000s};

std::string first_line(const std::string& source) {
    return "Datagram from " + source + " ignored: not a configured SIP server";
}

std::string summary(const std::string& counts) {
    return "More datagrams ignored in the 60 s from the first, not from a configured SIP server: " +
           counts;
}

// 20000 datagrams a millisecond apart: the first is named, the other 19999 are counted, and the
// summary falls due at 60 s and only once.
TEST(StrangerDatagramLog, AFloodFromOneSourceIsOneLineAndOneCountPerInterval) {
    StrangerDatagramLog log;
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) {
        for (auto& line : log.dropped("10.0.0.9:5060", kStart + i * 1ms)) lines.push_back(line);
    }
    // 20 s of flood: still within the first interval.
    EXPECT_EQ(lines, std::vector<std::string>{first_line("10.0.0.9:5060")});
    EXPECT_EQ(log.summaryDue(kStart + 59s), std::nullopt);
    EXPECT_EQ(log.summaryDue(kStart + 60s), summary("19999 from 10.0.0.9:5060"));
    EXPECT_EQ(log.summaryDue(kStart + 61s), std::nullopt);  // counted once

    // The next interval begins with the next datagram, named again.
    EXPECT_EQ(log.dropped("10.0.0.9:5060", kStart + 200s),
              std::vector<std::string>{first_line("10.0.0.9:5060")});
}

// At 90 s the interval begun at kStart is over, so the summary of its one counted datagram comes
// before the new source's line, and a new interval starts.
TEST(StrangerDatagramLog, ADatagramAfterAnIntervalIsOverBringsItsCountFirst) {
    StrangerDatagramLog log;
    ASSERT_EQ(log.dropped("10.0.0.9:5060", kStart).size(), 1u);
    ASSERT_TRUE(log.dropped("10.0.0.9:5060", kStart + 1s).empty());
    EXPECT_EQ(log.dropped("10.0.0.7:5060", kStart + 90s),
              (std::vector<std::string>{summary("1 from 10.0.0.9:5060"), first_line("10.0.0.7:5060")}));
}

// With nothing counted after the named datagram no summary is due, and the next datagram, at 61 s,
// opens a new interval and is named.
TEST(StrangerDatagramLog, ALoneDatagramHasNoCountAfterIt) {
    StrangerDatagramLog log;
    ASSERT_EQ(log.dropped("10.0.0.9:5060", kStart).size(), 1u);
    EXPECT_EQ(log.summaryDue(kStart + 60s), std::nullopt);
    EXPECT_EQ(log.dropped("10.0.0.9:5060", kStart + 61s),
              std::vector<std::string>{first_line("10.0.0.9:5060")});
}

// The first kNamedSources ports are named and each counted 4 more times. Every datagram of the
// remaining ports, their first included, goes into the count from other sources.
TEST(StrangerDatagramLog, ManySourcesAreNamedUpToTheBoundAndTheRestCountedTogether) {
    StrangerDatagramLog log;
    std::vector<std::string> lines;
    for (int round = 0; round < 5; ++round) {
        for (int port = 1; port <= 20; ++port) {
            for (auto& line : log.dropped("10.0.0.9:" + std::to_string(port), kStart + round * 1s))
                lines.push_back(line);
        }
    }
    std::vector<std::string> named;
    std::string counts;
    for (int port = 1; port <= static_cast<int>(StrangerDatagramLog::kNamedSources); ++port) {
        named.push_back(first_line("10.0.0.9:" + std::to_string(port)));
        counts += (port > 1 ? ", 4 from 10.0.0.9:" : "4 from 10.0.0.9:") + std::to_string(port);
    }
    EXPECT_EQ(lines, named);
    const std::size_t others = (20 - StrangerDatagramLog::kNamedSources) * 5;
    EXPECT_EQ(log.summaryDue(kStart + 60s),
              summary(counts + ", " + std::to_string(others) + " from other sources"));
}

}  // namespace
