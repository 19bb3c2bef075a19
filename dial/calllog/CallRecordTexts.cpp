/*
 * Turns the call store's text fields into the detail's display strings. Talk times ("MM:SS" or
 * "HH:MM:SS") are parsed strictly into a TalkTime and are then either formatted or rounded up to
 * charged minutes. Creation stamps are first checked by parseLocalTimeStamp and then cut at fixed
 * character offsets. Text that fails a check gives an empty string or a default TalkTime.
 */
#include "dial/calllog/CallRecordTexts.h"

#include "LogicLayer/source/LocalTimeStamp.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr float kSavingPerMinute = 0.19f;

// Only one or two ASCII digits pass: "7" and "07" both give 7, while "", "123" and "7a" give
// nullopt.
std::optional<int> twoDigitField(std::string_view text) {
    if (text.empty() || text.size() > 2) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::vector<std::string_view> splitColons(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // A leading, trailing or doubled colon yields an empty part, which twoDigitField then rejects.
    for (std::size_t at = text.find(':'); at != std::string_view::npos; at = text.find(':', start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string printed(const char* format, int a, int b = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

}  // namespace

TalkTime parseTalkTime(std::string_view text) {
    // Exactly 8 characters means hours are expected. For example, "5:07" passes as minutes and
    // seconds, while "123:45:67" fails the part count.
    const bool withHours = text.size() == 8;
    const auto parts = splitColons(text);
    if (parts.size() != (withHours ? 3u : 2u)) return {};
    std::vector<int> fields;
    for (std::string_view part : parts) {
        const auto value = twoDigitField(part);
        if (!value) return {};
        fields.push_back(*value);
    }
    TalkTime time;
    if (withHours) {
        time = {fields[0], fields[1], fields[2]};
        if (time.hours > 23) return {};
    } else {
        time = {0, fields[0], fields[1]};
    }
    if (time.minutes > 59 || time.seconds > 59) return {};
    return time;
}

std::string talkTimeText(std::string_view text) {
    TalkTime time = parseTalkTime(text);
    // With hours, any leftover seconds round the minute up and are then dropped: "01:59:30"
    // becomes 2小时0分.
    if (time.hours != 0) {
        if (time.seconds != 0) {
            ++time.minutes;
            if (time.minutes == 60) {
                time.minutes = 0;
                ++time.hours;
            }
        }
        return printed("%d小时%d分", time.hours, time.minutes);
    }
    if (time.minutes != 0) return printed("%d分%d秒", time.minutes, time.seconds);
    return printed("%d秒", time.seconds);
}

int chargedMinutes(const TalkTime& time) {
    // Any started minute counts as a whole one, so "00:02:01" gives 3.
    return time.hours * 60 + time.minutes + (time.seconds != 0 ? 1 : 0);
}

std::string saveMoneyText(const CallListNode& node) {
    float minutes = 0;  // single precision, as the amount has always been summed
    for (const PhoneCallListNode& entry : node.directCallListArray)
        for (const std::string& talkTime : entry.talkTimeArray) minutes += static_cast<float>(chargedMinutes(parseTalkTime(talkTime)));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%0.2f 元", static_cast<double>(minutes * kSavingPerMinute));
    return buffer;
}

std::string recordTimeText(std::string_view createdAt) {
    const auto stamp = parseLocalTimeStamp(createdAt);
    if (!stamp) return {};
    // Characters 11–15 are taken as the hour and minute, and only after parseLocalTimeStamp has
    // accepted the text.
    return std::string(createdAt.substr(11, 5));
}

std::string recordDateText(std::string_view createdAt) {
    const auto stamp = parseLocalTimeStamp(createdAt);
    if (!stamp) return {};
    // The month comes from characters 5–6 and the day from 8–9. %d drops leading zeros, so "03"
    // and "07" give 3月7日.
    const int month = (createdAt[5] - '0') * 10 + (createdAt[6] - '0');
    const int day = (createdAt[8] - '0') * 10 + (createdAt[9] - '0');
    return printed("%d月%d日", month, day);
}
