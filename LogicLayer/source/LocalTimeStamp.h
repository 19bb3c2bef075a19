#pragma once
// "yyyy-MM-dd HH:mm:ss" in the device's time zone: the stamp the local stores keep with
// messages and calls. Text order of these stamps is time order.
#include "platform/foundation/Clock.h"

#include <optional>
#include <string>
#include <string_view>

std::string localTimeStamp(platform::Clock::WallTime time);
// The stamp of platform::Clock::shared()'s calendar time.
std::string localTimeStampNow();
// The moment a stamp of localTimeStamp stands for, read in the device's time zone; nothing for
// a text of any other form or an impossible date (2013-02-30).
std::optional<platform::Clock::WallTime> parseLocalTimeStamp(std::string_view stamp);
// The moment in the device's time zone, written with a strftime format ("%y-%m-%d", "%H:%M").
std::string formatLocalTime(platform::Clock::WallTime time, const char* format);
