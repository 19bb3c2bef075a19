/*
 * Turns SIP data and event numbers into readable values for the layer above and for logs:
 * subscription_status_of reads the Subscription-State header of a NOTIFY, and event_type_name maps
 * an EventType number to its log name. Both are stateless lookups.
 */
#include "voip/signalling/ua/Event.h"

#include <strings.h>

#include "voip/signalling/ua/AddressText.h"

namespace ua {

SubscriptionStatus subscription_status_of(const osip_message_t* request) {
    const std::string state = header_value(request, "Subscription-State");
    // Keeps only the text before the first ';', dropping parameters: "active;expires=3600" gives
    // "active". With no ';', find returns npos and the whole value is kept.
    const std::string word = state.substr(0, state.find(';'));
    // Compares the first 6 characters without regard to case, so "ACTIVE" matches. An empty or
    // absent header matches none of the words and ends as Unknown.
    if (strncasecmp(word.c_str(), "active", 6) == 0) return SubscriptionStatusActive;
    if (strncasecmp(word.c_str(), "pending", 7) == 0) return SubscriptionStatusPending;
    if (strncasecmp(word.c_str(), "terminated", 10) == 0) return SubscriptionStatusTerminated;
    return SubscriptionStatusUnknown;
}

const char* event_type_name(int type) {
    // The index is the EventType value: entry 0 is REGISTRATION_NEW for EventRegistrationNew and
    // entry 53 is NOTIFICATION_GLOBALFAILURE. A new enum value must be inserted here at the same
    // position.
    static const char* const kNames[] = {
        "REGISTRATION_NEW",          "REGISTRATION_SUCCESS",
        "REGISTRATION_FAILURE",      "REGISTRATION_REFRESHED",
        "REGISTRATION_TERMINATED",   "CALL_INVITE",
        "CALL_REINVITE",             "CALL_NOANSWER",
        "CALL_PROCEEDING",           "CALL_RINGING",
        "CALL_ANSWERED",             "CALL_REDIRECTED",
        "CALL_REQUESTFAILURE",       "CALL_SERVERFAILURE",
        "CALL_GLOBALFAILURE",        "CALL_ACK",
        "CALL_CANCELLED",            "CALL_TIMEOUT",
        "CALL_MESSAGE_NEW",          "CALL_MESSAGE_PROCEEDING",
        "CALL_MESSAGE_ANSWERED",     "CALL_MESSAGE_REDIRECTED",
        "CALL_MESSAGE_REQUESTFAILURE", "CALL_MESSAGE_SERVERFAILURE",
        "CALL_MESSAGE_GLOBALFAILURE", "CALL_CLOSED",
        "CALL_RELEASED",             "MESSAGE_NEW",
        "MESSAGE_PROCEEDING",        "MESSAGE_ANSWERED",
        "MESSAGE_REDIRECTED",        "MESSAGE_REQUESTFAILURE",
        "MESSAGE_SERVERFAILURE",     "MESSAGE_GLOBALFAILURE",
        "SUBSCRIPTION_UPDATE",       "SUBSCRIPTION_CLOSED",
        "SUBSCRIPTION_NOANSWER",     "SUBSCRIPTION_PROCEEDING",
        "SUBSCRIPTION_ANSWERED",     "SUBSCRIPTION_REDIRECTED",
        "SUBSCRIPTION_REQUESTFAILURE", "SUBSCRIPTION_SERVERFAILURE",
        "SUBSCRIPTION_GLOBALFAILURE", "SUBSCRIPTION_NOTIFY",
        "SUBSCRIPTION_RELEASED",     "IN_SUBSCRIPTION_NEW",
        "IN_SUBSCRIPTION_RELEASED",  "NOTIFICATION_NOANSWER",
        "NOTIFICATION_PROCEEDING",   "NOTIFICATION_ANSWERED",
        "NOTIFICATION_REDIRECTED",   "NOTIFICATION_REQUESTFAILURE",
        "NOTIFICATION_SERVERFAILURE", "NOTIFICATION_GLOBALFAILURE",
    };
    // The element count comes from sizeof (54 here), so 54 or -1 both give "UNKNOWN".
    if (type < 0 || type >= static_cast<int>(sizeof kNames / sizeof kNames[0])) return "UNKNOWN";
    return kNames[type];
}

} // namespace ua
