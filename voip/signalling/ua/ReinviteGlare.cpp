/*
 * Two separate helpers for a re-INVITE answered 491: one draws how long to wait before it goes
 * again, the other moves the earlier request's headers, content type and bodies onto a fresh
 * request of the dialog.
 */
#include "voip/signalling/ua/ReinviteGlare.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ua {

std::chrono::milliseconds reinvite_glare_wait(bool ownsCallId, StackRandom& random) {
    constexpr std::chrono::milliseconds kUnit{10};
    const std::uint32_t draw = random.next32();
    // Draws of whole 10 ms units: draw % 191 gives 2100 to 4000 ms, draw % 201 gives 0 to 2000 ms.
    // E.g. draw 1000 gives 2100 + 45 × 10 = 2550 ms for the side owning the Call-ID, else 196 × 10
    // = 1960 ms.
    if (ownsCallId) return std::chrono::milliseconds(2100) + kUnit * (draw % 191);
    return kUnit * (draw % 201);
}

// On false, fresh may already hold some of the copied headers or bodies.
bool carry_reinvite_offer(const osip_message_t* earlier, osip_message_t* fresh) {
    if (earlier == nullptr || fresh == nullptr) return false;
    // The fresh request's own headers (Max-Forwards, User-Agent...) stay single.
    std::vector<std::string> own;
    // The names are collected before any copy, so a name the earlier request repeats is copied
    // each time it appears.
    for (int i = 0; i < osip_list_size(&fresh->headers); ++i) {
        const auto* header = static_cast<osip_header_t*>(osip_list_get(&fresh->headers, i));
        if (header != nullptr && header->hname != nullptr) own.emplace_back(header->hname);
    }
    for (int i = 0; i < osip_list_size(&earlier->headers); ++i) {
        const auto* header = static_cast<osip_header_t*>(osip_list_get(&earlier->headers, i));
        if (header == nullptr || header->hname == nullptr) continue;
        if (std::any_of(own.begin(), own.end(), [header](const std::string& name) {
                return strcasecmp(name.c_str(), header->hname) == 0;
            }))
            continue;
        osip_header_t* copy = nullptr;
        if (osip_header_clone(header, &copy) != OSIP_SUCCESS) return false;
        osip_list_add(&fresh->headers, copy, -1);
    }
    // Only when the earlier request has a Content-Type does it replace the fresh one's; otherwise
    // the fresh one's stays.
    if (earlier->content_type != nullptr) {
        osip_content_type_free(fresh->content_type);
        fresh->content_type = nullptr;
        if (osip_content_type_clone(earlier->content_type, &fresh->content_type) != OSIP_SUCCESS)
            return false;
    }
    // The bodies are added after any body fresh already has, in the earlier request's order.
    for (int i = 0; i < osip_list_size(&earlier->bodies); ++i) {
        const auto* body = static_cast<osip_body_t*>(osip_list_get(&earlier->bodies, i));
        osip_body_t* copy = nullptr;
        if (body == nullptr || osip_body_clone(body, &copy) != OSIP_SUCCESS) return false;
        osip_list_add(&fresh->bodies, copy, -1);
    }
    return true;
}

}  // namespace ua
