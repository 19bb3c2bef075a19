/*
 * Reads and clears the new-user trial settings and measures the time left to the trial's end on
 * the calendar clock. The end text prefers the seconds setting and falls back to the time setting,
 * and it is parsed as a local time stamp. `endIfOver` combines `secondsLeft` with `hasPassed` and
 * clears all three settings only once the end is behind.
 */
#include "dial/call/FreeTrialOffer.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/LocalTimeStamp.h"

#include <chrono>

namespace {

constexpr char kNewUserInfo[] = "new_user_info";
constexpr char kNewUserEndTime[] = "new_user_end_time";
constexpr char kNewUserEndSecond[] = "new_user_end_second";

}  // namespace

std::string FreeTrialOffer::info() { return CommonFunc::GetLocalDataText(kNewUserInfo); }

std::string FreeTrialOffer::endText() {
    const std::string endSecond = CommonFunc::GetLocalDataText(kNewUserEndSecond);
    // Falls back to the time setting only when the seconds setting is empty; both empty gives
    // empty text, which `end` cannot parse.
    return endSecond.empty() ? CommonFunc::GetLocalDataText(kNewUserEndTime) : endSecond;
}

std::optional<platform::Clock::WallTime> FreeTrialOffer::end() { return parseLocalTimeStamp(endText()); }

long long FreeTrialOffer::secondsUntil(platform::Clock::WallTime end) {
    // `duration_cast` truncates toward zero, so an end 0.4 s past gives 0 and still counts as not
    // passed.
    return std::chrono::duration_cast<std::chrono::seconds>(end - platform::Clock::shared()->wallNow()).count();
}

std::optional<long long> FreeTrialOffer::secondsLeft() {
    const auto stored = end();
    if (!stored) return std::nullopt;
    return secondsUntil(*stored);
}

void FreeTrialOffer::clear() {
    // The batch object stays alive across all three writes.
    const CommonFunc::SettingsBatch batch;
    for (const char* key : {kNewUserInfo, kNewUserEndTime, kNewUserEndSecond}) {
        CommonFunc::SetLocalDataString(std::string(), key);
    }
}

bool FreeTrialOffer::endIfOver() {
    const auto left = secondsLeft();
    // An end that cannot be read, or one not yet passed (0 included), clears nothing and returns
    // false; at -1 the settings are cleared.
    if (!left || !hasPassed(*left)) return false;
    clear();
    return true;
}
