#pragma once
// "yyyy-MM-dd HH:mm:ss" in the device's time zone: the stamp the local stores keep with
// messages and calls. Text order of these stamps is time order.
#include "platform/foundation/Clock.h"

#include <string>

std::string localTimeStamp(platform::Clock::WallTime time);
// The stamp of platform::Clock::shared()'s calendar time.
std::string localTimeStampNow();
