#include "LogicLayer/source/LocalTimeStamp.h"

#include <ctime>

std::string localTimeStamp(platform::Clock::WallTime time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[32];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, length);
}

std::string localTimeStampNow() {
    return localTimeStamp(platform::Clock::shared()->wallNow());
}
