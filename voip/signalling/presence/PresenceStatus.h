#pragma once
// Online status of a friend, as the call core and the signalling layer both number it.
// 10 (pending) exists only inside the call core; on the wire it and every unknown value
// become offline.
#include <string_view>

enum CoreOnlineStatus : int {
    CoreStatusOffline = 0,
    CoreStatusOnline = 1,
    CoreStatusBusy = 2,
    CoreStatusBeRightBack = 3,
    CoreStatusAway = 4,
    CoreStatusOnThePhone = 5,
    CoreStatusOutToLunch = 6,
    CoreStatusDoNotDisturb = 7,
    CoreStatusMoved = 8,
    CoreStatusAltService = 9,
    CoreStatusPending = 10,
};

// "offline", "online", "busy", "be right back", "away", "on the phone", "out to lunch",
// "do not disturb", "moved", "alternative service", "pending"; "unknown" for other values.
std::string_view core_online_status_to_string(int status);

// The status as it may be sent in a NOTIFY or PUBLISH: 1 to 9 unchanged, anything else 0.
int core_online_status_for_wire(int status);

// A status reported by the network: 1 to 7 unchanged, 8 and 9 become 8, anything else 0.
int core_online_status_from_network(int status);
