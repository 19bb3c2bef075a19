#pragma once
// When the automatic contact backup is due, and the stored time of the last backup
// ("backupContactLastTime": "yyyy-MM-dd HH:mm:ss +0000", UTC).
#include "platform/foundation/Clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace auto_backup {

inline constexpr char kLastTimeKey[] = "backupContactLastTime";
inline constexpr char kEnabledKey[] = "autoBackupContact";
inline constexpr int kDueAfterDays = 15;
inline constexpr int kWiFi = 1;

std::string storedTimeText(platform::Clock::WallTime time);
// Nothing for a text of any other form or an impossible date.
std::optional<platform::Clock::WallTime> parseStoredTime(std::string_view text);

// Due on Wi-Fi, with the flag on, and with no readable stored time or at least 15 whole days
// since it.
bool isDue(int networkType, bool enabled, const std::optional<std::string>& storedTime,
           platform::Clock::WallTime now);

}  // namespace auto_backup
