/*
 * Writes and reads "yyyy-MM-dd HH:mm:ss" stamps in the device's time zone. Writing goes through
 * strftime on localtime_r; reading first checks the exact character shape, then fills a std::tm
 * and lets mktime convert it, rejecting dates that mktime had to move.
 */
#include "LogicLayer/source/LocalTimeStamp.h"

#include <cctype>
#include <ctime>

std::string localTimeStamp(platform::Clock::WallTime time) { return formatLocalTime(time, "%Y-%m-%d %H:%M:%S"); }

std::string formatLocalTime(platform::Clock::WallTime time, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    // strftime answers 0 when the result does not fit the 64 bytes, which makes the returned text
    // empty.
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, length);
}

std::string localTimeStampNow() {
    return localTimeStamp(platform::Clock::shared()->wallNow());
}

std::optional<platform::Clock::WallTime> parseLocalTimeStamp(std::string_view stamp) {
    // Each '0' position must hold a digit and every other position must hold the same separator,
    // e.g. "2013-02-05 09:07:00" passes but "2013-2-5 9:07:00" fails on length.
    static constexpr std::string_view kShape = "0000-00-00 00:00:00";
    if (stamp.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(stamp[i])) != 0;
        if (kShape[i] == '0' ? !digit : stamp[i] != kShape[i]) return std::nullopt;
    }
    auto field = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (stamp[i] - '0');
        return value;
    };
    std::tm local{};
    local.tm_year = field(0, 4) - 1900;
    local.tm_mon = field(5, 2) - 1;
    local.tm_mday = field(8, 2);
    local.tm_hour = field(11, 2);
    local.tm_min = field(14, 2);
    local.tm_sec = field(17, 2);
    // -1 lets mktime decide whether daylight saving applies to that local time.
    local.tm_isdst = -1;
    // Seconds up to 60 admit a leap second; a day above 31 or an impossible day is left for the
    // check after mktime.
    if (local.tm_mon > 11 || local.tm_mday < 1 || local.tm_hour > 23 || local.tm_min > 59 || local.tm_sec > 60)
        return std::nullopt;
    const int year = local.tm_year, month = local.tm_mon, day = local.tm_mday;
    const std::time_t seconds = std::mktime(&local);
    // mktime moves an impossible day into the next month; such a stamp was never written.
    if (seconds == static_cast<std::time_t>(-1) && (local.tm_year != year || local.tm_mon != month)) return std::nullopt;
    // mktime normalises out-of-range days, e.g. 2013-02-30 becomes March 2, so a changed month or
    // day means the date did not exist.
    if (local.tm_year != year || local.tm_mon != month || local.tm_mday != day) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds);
}
