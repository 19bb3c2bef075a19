/*
 * Names the online statuses for logs and clamps statuses crossing the wire in each direction, so
 * pending and out-of-range numbers only ever leave or enter the core as offline.
 */
#include "voip/signalling/presence/PresenceStatus.h"

std::string_view core_online_status_to_string(int status) {
    switch (status) {
        case CoreStatusOffline:
            return "offline";
        case CoreStatusOnline:
            return "online";
        case CoreStatusBusy:
            return "busy";
        case CoreStatusBeRightBack:
            return "be right back";
        case CoreStatusAway:
            return "away";
        case CoreStatusOnThePhone:
            return "on the phone";
        case CoreStatusOutToLunch:
            return "out to lunch";
        case CoreStatusDoNotDisturb:
            return "do not disturb";
        case CoreStatusMoved:
            return "moved";
        case CoreStatusAltService:
            return "alternative service";
        case CoreStatusPending:
            return "pending";
    }
    return "unknown";
}

int core_online_status_for_wire(int status) {
    // Example: pending (10) and -1 both go out as 0, while moved (8) and alternative service (9)
    // go out unchanged.
    return (status >= CoreStatusOnline && status <= CoreStatusAltService) ? status
                                                                          : CoreStatusOffline;
}

int core_online_status_from_network(int status) {
    if (status >= CoreStatusOnline && status <= CoreStatusDoNotDisturb) return status;
    // Incoming alternative service folds into moved, so the core sees 8 for both.
    if (status == CoreStatusMoved || status == CoreStatusAltService) return CoreStatusMoved;
    return CoreStatusOffline;
}
