#pragma once
// What the system-message store tells the screens.

namespace system_message {

// Posted on the main loop when an operator's reply added messages to the store.
inline constexpr char kMessagesAddedNotification[] = "SystemMessagesAdded";

}  // namespace system_message
