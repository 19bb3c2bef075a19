#pragma once
// oRTP payload types owned by their holder, and an ordered list of them that copies by
// cloning every entry, so media descriptions can be copied without sharing codec objects.
// A payload type's RTP number is kept in its user data.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include <ortp/payloadtype.h>

// RTP payload numbers are 7 bits wide.
constexpr int kPayloadNumberMin = 0;
constexpr int kPayloadNumberMax = 127;
constexpr bool payload_number_valid(int number) {
    return number >= kPayloadNumberMin && number <= kPayloadNumberMax;
}

struct PayloadTypeDeleter {
    void operator()(PayloadType* payload) const;
};
using PayloadTypePtr = std::unique_ptr<PayloadType, PayloadTypeDeleter>;

// A new payload type; the mime type is copied.
PayloadTypePtr payload_type_make(int type, std::string_view mime, int clockRate, int channels,
                                 int normalBitrate);
// Independent copy, texts and number included.
PayloadTypePtr payload_type_copy(const PayloadType& payload);

int payload_type_number(const PayloadType& payload);
void payload_type_set_number(PayloadType& payload, int number);
// The mime type, "" when the payload type has none.
std::string_view payload_type_mime(const PayloadType& payload);
bool payload_type_is_telephone_event(const PayloadType& payload);
// Comfort noise (RFC 3389 "CN"): silence descriptions beside a codec, never a codec itself.
bool payload_type_is_comfort_noise(const PayloadType& payload);
// A payload type that carries the call's audio: neither telephone events nor comfort noise.
bool payload_type_is_codec(const PayloadType& payload);

class SalPayloadList {
public:
    using Items = std::vector<PayloadTypePtr>;

    SalPayloadList() = default;
    SalPayloadList(const SalPayloadList& other);
    SalPayloadList& operator=(const SalPayloadList& other);
    SalPayloadList(SalPayloadList&&) noexcept = default;
    SalPayloadList& operator=(SalPayloadList&&) noexcept = default;

    void push_back(PayloadTypePtr payload);
    void clear() { items_.clear(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    PayloadType& operator[](std::size_t index) { return *items_[index]; }
    const PayloadType& operator[](std::size_t index) const { return *items_[index]; }
    PayloadType& front() { return *items_.front(); }
    const PayloadType& front() const { return *items_.front(); }
    // First entry with that number, or null.
    const PayloadType* findByNumber(int number) const;

    Items::const_iterator begin() const { return items_.begin(); }
    Items::const_iterator end() const { return items_.end(); }

private:
    Items items_;
};
