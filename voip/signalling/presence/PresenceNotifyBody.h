#pragma once
// Reading a presence NOTIFY body. We do not parse the XML: the status is the first status
// word of a fixed list found anywhere in the body, which reads PIDF, XPIDF and the MSN
// dialect alike. The list order matters: an XPIDF "closed" status with the substatus
// "away" reads as away.
//
// The body is outside input of any size and content (NUL bytes included); it is only
// searched, never copied or indexed past its end.
#include <optional>
#include <string_view>

#include "voip/signalling/presence/PresenceStyle.h"

struct PresenceNotifyBody {
    int status;                          // CoreOnlineStatus number
    std::optional<PresenceStyle> style;  // set when the body shows an XPIDF dialect
};

// Status words in order: "pending" 0; "busy" 2; "berightback", "in-transit" 3; "away" 4;
// "idle" 4; "onthephone", "on-the-phone" 5; "outtolunch", "meal" 6; "closed" 0;
// "online" 1; "open" 1; none of them 0.
int presence_status_from_notify_body(std::string_view body);

// PresenceStyleXpidf when the body names the XPIDF public identifier, else
// PresenceStyleMsn when it names the MSN document type, else nullopt (style unchanged).
std::optional<PresenceStyle> presence_style_from_notify_body(std::string_view body);

PresenceNotifyBody parse_presence_notify_body(std::string_view body);
