/*
 * Setters for a buddy lookup request, for callers of the plain-function interface.
 */
#include "voip/signalling/core/SipSetup.h"

void buddy_lookup_request_set_key(BuddyLookupRequest& request, const char* key) {
    // A null key makes the key absent rather than empty.
    if (key != nullptr) {
        request.key = key;
    } else {
        request.key.reset();
    }
}

void buddy_lookup_request_set_max_results(BuddyLookupRequest& request, int maxResults) {
    request.maxResults = maxResults;
}
