#pragma once
// The media of a call as the call core sees it: its own capabilities, the remote offer or
// answer, and the negotiated result. Shared ownership stands for the reference counting
// of the C interface: a holder keeps a SalMediaDescriptionPtr for as long as it needs it.
//
// Text fields keep the sizes of the wire-facing fields they stand for (addresses up to 63
// characters, an "other" media name up to 31, an SRTP master key up to 40); the SDP
// conversion refuses input that does not fit rather than cutting it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "voip/signalling/sal/SalPayloadList.h"
#include "voip/signalling/sal/SalTypes.h"

constexpr std::size_t kSalMaxStreams = 4;
constexpr std::size_t kSalMaxCrypto = 4;
constexpr std::size_t kSalAddressMaxLength = 63;
constexpr std::size_t kSalMediaNameMaxLength = 31;
constexpr std::size_t kSalSrtpKeyMaxLength = 40;

struct SalEndpointCandidate {
    std::string addr;  // empty: no candidate
    int port = 0;
};

struct SalSrtpCryptoAttribute {
    std::uint32_t tag = 0;
    SalSrtpCryptoAlgo algo = SalCryptoNone;  // SalCryptoNone ends the list
    std::string master_key;
};

struct SalStreamDescription {
    SalMediaProto proto = SalProtoUnknown;
    SalStreamType type = SalAudio;
    std::string typeother;  // media name of an SalOther stream
    std::string addr;       // empty: the session address
    int port = 0;           // 0: refused or unused
    SalPayloadList payloads;
    int bandwidth = 0;  // AS, kbit/s
    int ptime = 0;      // ms, 0: none
    std::array<SalEndpointCandidate, 2> candidates;
    SalStreamDir dir = SalStreamSendRecv;
    std::array<SalSrtpCryptoAttribute, kSalMaxCrypto> crypto;
    std::uint32_t crypto_local_tag = 0;
    int max_rate = 0;
};

struct SalMediaDescription {
    std::string addr;      // session connection address
    std::string username;  // origin user name
    int nstreams = 0;      // 0 to kSalMaxStreams; the first nstreams of streams are used
    int bandwidth = 0;     // session AS, kbit/s, 0: none
    std::uint32_t session_ver = 0;
    std::uint32_t session_id = 0;
    std::array<SalStreamDescription, kSalMaxStreams> streams;
};

using SalMediaDescriptionPtr = std::shared_ptr<SalMediaDescription>;

SalMediaDescriptionPtr sal_media_description_new();

// First used stream with both values, or null.
SalStreamDescription* sal_media_description_find_stream(SalMediaDescription& md,
                                                        SalMediaProto proto, SalStreamType type);
const SalStreamDescription* sal_media_description_find_stream(const SalMediaDescription& md,
                                                              SalMediaProto proto,
                                                              SalStreamType type);

// True when no used stream has a port.
bool sal_media_description_empty(const SalMediaDescription& md);

void sal_media_description_set_dir(SalMediaDescription& md, SalStreamDir dir);

// Whether the description as a whole has that direction. A send-recv stream at a null
// address ("0.0.0.0", "::0") counts as send-only, the old way of putting a call on hold.
bool sal_media_description_has_dir(const SalMediaDescription& md, SalStreamDir dir);

// Compares protocol, type, address, port, payloads (number, mime type, clock rate,
// channels; not the format parameters), bandwidth, packet time and direction.
bool sal_stream_description_equals(const SalStreamDescription& a, const SalStreamDescription& b);
// Session addresses, stream counts, session bandwidths and every used stream.
bool sal_media_description_equals(const SalMediaDescription& a, const SalMediaDescription& b);

// "0.0.0.0" or "::0".
bool sal_address_is_null(const std::string& addr);
