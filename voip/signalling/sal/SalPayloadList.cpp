/*
 * Owns oRTP payload types through a unique_ptr whose deleter destroys them, and builds new ones by
 * filling a template on the stack and cloning it. A type's RTP number is kept in its user-data
 * pointer. The list copies by cloning every entry through payload_type_copy, so two lists never
 * share payload objects, while moves hand the entries over.
 */
#include "voip/signalling/sal/SalPayloadList.h"

#include <strings.h>

#include <cstdint>
#include <string>

void PayloadTypeDeleter::operator()(PayloadType* payload) const {
    if (payload) payload_type_destroy(payload);
}

PayloadTypePtr payload_type_make(int type, std::string_view mime, int clockRate, int channels,
                                 int normalBitrate) {
    // oRTP's clone allocates the object and duplicates the texts; the template only lends
    // them for the duration of the call.
    std::string mimeText(mime);
    PayloadType prototype{};
    prototype.type = type;
    prototype.clock_rate = clockRate;
    prototype.channels = channels;
    prototype.normal_bitrate = normalBitrate;
    // A string_view need not end in a NUL, so the C text comes from mimeText, which lives until
    // the clone returns.
    prototype.mime_type = mimeText.data();
    return PayloadTypePtr(payload_type_clone(&prototype));
}

PayloadTypePtr payload_type_copy(const PayloadType& payload) {
    if (payload.mime_type) return PayloadTypePtr(payload_type_clone(&payload));
    // A type without mime type: give the clone an empty one so every copy has a text.
    PayloadType prototype = payload;
    // Like mimeText above, this array only has to last until the clone call returns.
    char empty[] = "";
    prototype.mime_type = empty;
    return PayloadTypePtr(payload_type_clone(&prototype));
}

int payload_type_number(const PayloadType& payload) {
    // The number round-trips through intptr_t: setting 96 stores the pointer value 96, and this
    // casts it back to 96; a null user_data reads as 0.
    return static_cast<int>(reinterpret_cast<std::intptr_t>(payload.user_data));
}

void payload_type_set_number(PayloadType& payload, int number) {
    payload.user_data = reinterpret_cast<void*>(static_cast<std::intptr_t>(number));
}

std::string_view payload_type_mime(const PayloadType& payload) {
    return payload.mime_type ? std::string_view(payload.mime_type) : std::string_view();
}

bool payload_type_is_telephone_event(const PayloadType& payload) {
    return payload.mime_type && strcasecmp(payload.mime_type, "telephone-event") == 0;
}

bool payload_type_is_comfort_noise(const PayloadType& payload) {
    return payload.mime_type && strcasecmp(payload.mime_type, "CN") == 0;
}

bool payload_type_is_codec(const PayloadType& payload) {
    return !payload_type_is_telephone_event(payload) && !payload_type_is_comfort_noise(payload);
}

SalPayloadList::SalPayloadList(const SalPayloadList& other) {
    items_.reserve(other.items_.size());
    for (const auto& payload : other.items_) items_.push_back(payload_type_copy(*payload));
}

SalPayloadList& SalPayloadList::operator=(const SalPayloadList& other) {
    if (this != &other) {
        // Building the whole copy first leaves this list as it was if the copy throws; the old
        // entries are destroyed when items_ is replaced.
        SalPayloadList copy(other);
        items_ = std::move(copy.items_);
    }
    return *this;
}

void SalPayloadList::push_back(PayloadTypePtr payload) {
    // Null pointers are dropped, so operator[] and front can dereference every entry.
    if (payload) items_.push_back(std::move(payload));
}

const PayloadType* SalPayloadList::findByNumber(int number) const {
    // Linear scan in list order: with duplicate numbers the earliest entry wins.
    for (const auto& payload : items_)
        if (payload_type_number(*payload) == number) return payload.get();
    return nullptr;
}
