#pragma once
// A wall time for a local calendar date and time (in the process's time zone), so a test
// knows exactly which stamps and day boundaries the code under test will see.
#include <chrono>
#include <ctime>

#include "platform/foundation/Clock.h"

namespace logiclayer_test {

inline platform::Clock::WallTime localWallTime(int year, int month, int day, int hour,
                                               int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

}  // namespace logiclayer_test
