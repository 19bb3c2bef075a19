/*
 * Converts the last-backup time to and from its stored UTC text and decides whether an automatic
 * backup is due. `storedTimeText` writes the fixed 25-character form that `parseStoredTime` alone
 * accepts. `isDue` treats a missing or unreadable stored time as "never backed up", so a corrupt
 * value triggers a backup rather than blocking it.
 */
#include "contacts/backup/AutoBackupRule.h"

#include <chrono>
#include <cstdio>

namespace auto_backup {

using namespace std::chrono;

std::string storedTimeText(platform::Clock::WallTime time) {
    // Fractions of a second are dropped. Flooring to days gives the UTC midnight that starts the
    // day, and the remainder gives the clock time.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d +0000", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::optional<platform::Clock::WallTime> parseStoredTime(std::string_view text) {
    // The stored form has 25 characters: 19 for the date and time, then " +0000". Any other length
    // or zone suffix is rejected.
    if (text.size() != 25 || text.substr(19) != " +0000") return std::nullopt;
    const std::string head(text.substr(0, 19));
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int used = 0;
    // `%n` must report all 19 characters consumed, so trailing text or short fields inside the
    // head are rejected.
    if (std::sscanf(head.c_str(), "%4d-%2u-%2u %2u:%2u:%2u%n", &year, &month, &day, &hour, &minute, &second, &used) != 6 ||
        used != 19)
        return std::nullopt;
    // The dashes must sit at offsets 4 and 7, where the fixed-width form puts them.
    for (std::size_t i : {4u, 7u}) if (head[i] != '-') return std::nullopt;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    // `ok()` rejects a month of 13 or a day past the month's end, such as day 31 in a 30-day
    // month.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

bool isDue(int networkType, bool enabled, const std::optional<std::string>& storedTime, platform::Clock::WallTime now) {
    if (networkType != kWiFi || !enabled) return false;
    if (!storedTime) return true;
    const auto last = parseStoredTime(*storedTime);
    if (!last) return true;
    // Only whole days count: 14 days and 23 hours floors to 14, which is not due, while exactly 15
    // days is due. A stored time in the future gives a negative count and is never due.
    return floor<days>(now - *last).count() >= kDueAfterDays;
}

}  // namespace auto_backup
