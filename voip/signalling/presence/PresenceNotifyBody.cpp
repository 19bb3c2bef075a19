/*
 * Reads a received presence body by plain substring search: the status is the mapping of the first
 * listed word found anywhere, and the style comes from the document-type identifiers
 * PresenceDocument writes.
 */
#include "voip/signalling/presence/PresenceNotifyBody.h"

#include <utility>

#include "voip/signalling/presence/PresenceDocument.h"
#include "voip/signalling/presence/PresenceStatus.h"

namespace {

// Order settles bodies with several words: a PIDF body with basic open and rpid:busy matches
// "busy" before "open" and reads as busy, and "pending" anywhere reads as offline before any other
// word is tried.
constexpr std::pair<std::string_view, int> kStatusWords[] = {
    {"pending", CoreStatusOffline},
    {"busy", CoreStatusBusy},
    {"berightback", CoreStatusBeRightBack},
    {"in-transit", CoreStatusBeRightBack},
    {"away", CoreStatusAway},
    {"idle", CoreStatusAway},
    {"onthephone", CoreStatusOnThePhone},
    {"on-the-phone", CoreStatusOnThePhone},
    {"outtolunch", CoreStatusOutToLunch},
    {"meal", CoreStatusOutToLunch},
    {"closed", CoreStatusOffline},
    {"online", CoreStatusOnline},
    {"open", CoreStatusOnline},
};

bool contains(std::string_view body, std::string_view word) {
    return body.find(word) != std::string_view::npos;
}

}  // namespace

int presence_status_from_notify_body(std::string_view body) {
    for (const auto& [word, status] : kStatusWords) {
        if (contains(body, word)) return status;
    }
    return CoreStatusOffline;
}

std::optional<PresenceStyle> presence_style_from_notify_body(std::string_view body) {
    // The public identifier is searched without its first character, so a body differing only
    // there still reads as XPIDF; XPIDF is tested before MSN.
    if (contains(body, kXpidfPublicId.substr(1))) return PresenceStyleXpidf;
    if (contains(body, kMsnPresenceSystemId)) return PresenceStyleMsn;
    return std::nullopt;
}

PresenceNotifyBody parse_presence_notify_body(std::string_view body) {
    return {presence_status_from_notify_body(body), presence_style_from_notify_body(body)};
}
