/*
 * Builds the ordered codec lists offered for audio or video, and records the payload numbers the
 * core registers in the shared audio/video profile. A list starts with the codecs named by
 * configuration sections audio_codec_0, audio_codec_1, … (or video_codec_…), each looked up in the
 * profile and kept only if the media engine supports it. Every other supported profile payload of
 * that kind is then inserted by rank. assignStandardPayloads registers the standard numbers, and
 * releaseAssigned resets the profile and the record, so the next free-number search restarts from
 * the first dynamic number.
 */
#include "voip/signalling/core/CoreCodecs.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "voip/signalling/core/CoreConfig.h"
#include "voip/signalling/core/CoreMediaEngine.h"
#include "voip/signalling/sal/AudioProfile.h"
#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/PayloadBandwidth.h"

namespace {

// The rank of any encoding not in kRanks: such codecs are sorted after every ranked one, and
// add_profile_codecs adds them disabled.
constexpr int kUnranked = 10000;

struct Rank {
    const char* name;
    int rank;
};
// A lower rank is preferred. CoreCodecs::rank compares names case-insensitively, so "SILK" matches
// "silk" and gets rank 0.
constexpr std::array<Rank, 14> kRanks = {{{"silk", 0},
                                          {"isac", 1},
                                          {"speex", 2},
                                          {"iLBC", 3},
                                          {"amr", 4},
                                          {"g729", 5},
                                          {"gsm", 6},
                                          {"pcmu", 7},
                                          {"pcma", 8},
                                          {"VP8-DRAFT-0-3-2", 9},
                                          {"H264", 10},
                                          {"MP4V-ES", 11},
                                          {"H263-1998", 12},
                                          {"VP8", 13}}};

// Both continuous and packetized payloads count as audio, and any kind other than SalVideo is
// taken to mean audio.
bool is_kind(const PayloadType& payload, SalStreamType kind) {
    if (kind == SalVideo) return payload.type == PAYLOAD_VIDEO;
    return payload.type == PAYLOAD_AUDIO_CONTINUOUS || payload.type == PAYLOAD_AUDIO_PACKETIZED;
}

// An empty string stands in for a missing MIME type, so comparisons and log lines get a string.
const char* mime_of(const PayloadType& payload) {
    return payload.mime_type ? payload.mime_type : "";
}

const char* fmtp_of(const PayloadType& payload) {
    return payload.recv_fmtp ? payload.recv_fmtp : "";
}

// A payload type of the profile with that name and rate (a rate below 1 matches any);
// with format parameters, the one whose own parameters occur in them, else the first.
PayloadType* find_in_profile(const char* mime, int rate, const char* recvFmtp) {
    RtpProfile& profile = sal_av_profile();
    PayloadType* first = nullptr;
    for (int number = 0; number < RTP_PROFILE_MAX_PAYLOADS; ++number) {
        PayloadType* payload = rtp_profile_get_payload(&profile, number);
        if (!payload || !payload->mime_type || strcasecmp(payload->mime_type, mime) != 0) continue;
        if (rate >= 1 && payload->clock_rate != rate) continue;
        // Format parameters match by substring: configured parameters "annexb=no;x=1" match a
        // profile entry whose own recv_fmtp is "annexb=no".
        if (recvFmtp && payload->recv_fmtp && std::strstr(recvFmtp, payload->recv_fmtp))
            return payload;
        // The first name and rate match is kept as the fallback when no entry's parameters occur
        // in the given ones.
        if (!first) first = payload;
    }
    return first;
}

bool in_list(const SalPayloadList& list, int number) {
    return list.findByNumber(number) != nullptr;
}

// Any answer with a nonzero low byte counts: an engine that could not come up answers -1 and
// so keeps every codec, for the call that brings it up at last.
bool engine_supports(const PayloadType& payload) {
    // For example, an answer of 0x100 has a zero low byte and so counts as unsupported.
    return (static_cast<unsigned>(callcore_engine_is_codec_supported(mime_of(payload))) & 0xFFu) !=
           0;
}

// Inserted after every codec of the same or a better rank, so equal ranks keep their order.
void insert_by_rank(SalPayloadList& list, PayloadTypePtr payload) {
    SalPayloadList ordered;
    const int rank = CoreCodecs::rank(mime_of(*payload));
    bool inserted = false;
    for (const auto& existing : list) {
        // For example, inserting pcmu (rank 7) into silk, gsm, pcma puts it after gsm (6) and
        // before pcma (8).
        if (!inserted && CoreCodecs::rank(mime_of(*existing)) > rank) {
            ordered.push_back(std::move(payload));
            inserted = true;
        }
        ordered.push_back(payload_type_copy(*existing));
    }
    // When no entry ranks worse, the payload goes at the end; this includes an empty list.
    if (!inserted) ordered.push_back(std::move(payload));
    list = std::move(ordered);
}

void add_configured_codecs(const CoreConfig* config, SalStreamType kind, SalPayloadList& list) {
    const char* prefix = kind == SalVideo ? "video_codec_" : "audio_codec_";
    // Sections are read from index 0 up to the first one without a mime key, so a gap in the
    // numbering ends the scan and later sections are ignored.
    for (int index = 0;; ++index) {
        const std::string section = prefix + std::to_string(index);
        const char* mime = core_config_get_string(config, section.c_str(), "mime", nullptr);
        if (mime == nullptr) break;
        // Rate defaults to 8000 and enabled to 1. Only the value 1 counts as enabled, so enabled=2
        // disables the codec.
        const int rate = core_config_get_int(config, section.c_str(), "rate", 8000);
        const char* fmtp = core_config_get_string(config, section.c_str(), "recv_fmtp", nullptr);
        const bool enabled = core_config_get_int(config, section.c_str(), "enabled", 1) == 1;
        PayloadType* found = find_in_profile(mime, rate, fmtp);
        if (!found) {
            core_warning("Ignoring codec config %s/%i with fmtp=%s because unsupported", mime, rate,
                         fmtp ? fmtp : "");
            continue;
        }
        // When the configured parameters do not contain the entry's own, the profile entry found
        // (possibly the fallback match) is itself given the configured parameters.
        if (fmtp && !(found->recv_fmtp && std::strstr(fmtp, found->recv_fmtp)))
            payload_type_set_recv_fmtp(found, fmtp);
        if (!engine_supports(*found)) {
            core_message("Codec %s is not supported by mediastreamer2, removed.", mime_of(*found));
            continue;
        }
        const int number = payload_type_number(*found);
        // A number already in the list is skipped, so a second section for the same payload does
        // not change the first one's enabled setting.
        if (in_list(list, number)) continue;
        PayloadTypePtr copy = payload_type_copy(*found);
        core_payload_set_enabled(*copy, enabled);
        list.push_back(std::move(copy));
    }
}

void add_profile_codecs(SalStreamType kind, SalPayloadList& list) {
    RtpProfile& profile = sal_av_profile();
    // Numbers 0 to 126 are scanned in order. Entries already added from the configuration keep
    // their place and their enabled setting.
    for (int number = 0; number <= 126; ++number) {
        PayloadType* payload = rtp_profile_get_payload(&profile, number);
        if (!payload || !is_kind(*payload, kind) || !engine_supports(*payload)) continue;
        if (in_list(list, number)) continue;
        PayloadTypePtr copy = payload_type_copy(*payload);
        payload_type_set_number(*copy, number);
        // Unranked codecs are still offered, but disabled.
        core_payload_set_enabled(*copy, CoreCodecs::rank(mime_of(*payload)) != kUnranked);
        core_message("Adding new codec %s/%i with fmtp %s", mime_of(*payload), payload->clock_rate,
                     fmtp_of(*payload));
        insert_by_rank(list, std::move(copy));
    }
}

}  // namespace

bool core_payload_enabled(const PayloadType& payload) {
    return (payload.flags & kPayloadFlagEnabled) != 0;
}

void core_payload_set_enabled(PayloadType& payload, bool enabled) {
    if (enabled) {
        payload.flags |= kPayloadFlagEnabled;
    } else {
        payload.flags &= ~kPayloadFlagEnabled;
    }
}

int CoreCodecs::rank(const char* mime) {
    // A null name counts as unranked.
    if (mime == nullptr) return kUnranked;
    for (const Rank& entry : kRanks) {
        if (strcasecmp(entry.name, mime) == 0) return entry.rank;
    }
    return kUnranked;
}

bool CoreCodecs::numberUsed(int number) const {
    return std::find(assigned_.begin(), assigned_.end(), number) != assigned_.end();
}

// With number -1, takes the first number from nextDynamicNumber_ up to kPayloadNumberMax that is
// not in assigned_, and the next search starts just after it. Only numbers this object recorded
// are skipped. Returns -1 when no number is free or the profile refuses the number.
int CoreCodecs::assign(const PayloadType& payload, int number, const char* recvFmtp) {
    if (number == -1) {
        for (int candidate = nextDynamicNumber_; candidate <= kPayloadNumberMax; ++candidate) {
            if (!numberUsed(candidate)) {
                number = candidate;
                break;
            }
        }
        if (number == -1) {
            core_fatal("FIXME: too many codecs, no more free numbers.");
            return -1;
        }
        nextDynamicNumber_ = number + 1;
    }
    PayloadTypePtr copy = payload_type_copy(payload);
    core_message("assigning %s/%i payload type number %i", mime_of(*copy), copy->clock_rate,
                 number);
    // The copy gets the given parameters; the payload passed in is left as it is.
    if (recvFmtp) payload_type_set_recv_fmtp(copy.get(), recvFmtp);
    // A refused number is neither recorded in assigned_ nor returned.
    if (!sal_av_profile_assign(number, std::move(copy))) return -1;
    assigned_.push_back(number);
    return number;
}

void CoreCodecs::assignStandardPayloads() {
    const PayloadTypePtr silk = payload_type_make(PAYLOAD_AUDIO_PACKETIZED, "SILK", 16000, 1, 8000);
    const PayloadTypePtr g729 = payload_type_make(PAYLOAD_AUDIO_PACKETIZED, "G729", 8000, 1, 8000);
    // Telephone events at each rate the audio codecs run at: events share the stream's
    // timestamp base (RFC 4733 2.1), so a 16 kHz call needs its own.
    const PayloadTypePtr events =
        payload_type_make(PAYLOAD_AUDIO_PACKETIZED, "telephone-event", 8000, 1, 0);
    const PayloadTypePtr wideEvents =
        payload_type_make(PAYLOAD_AUDIO_PACKETIZED, "telephone-event", 16000, 1, 0);
    // Comfort noise at the codecs' rates, under the numbers the media engine sends its
    // silence descriptions with (RFC 3389): without it agreed, pauses cost as much as speech.
    const PayloadTypePtr comfortNoise =
        payload_type_make(PAYLOAD_AUDIO_PACKETIZED, "CN", 8000, 1, 0);
    const PayloadTypePtr wideComfortNoise =
        payload_type_make(PAYLOAD_AUDIO_PACKETIZED, "CN", 16000, 1, 0);
    const PayloadTypePtr vp8 = payload_type_make(PAYLOAD_VIDEO, "VP8", 90000, 0, 256000);
    assign(*silk, 105, nullptr);
    assign(*g729, 18, "annexb=no");
    // Events 0 to 11 are the DTMF digits 0–9, star and hash.
    assign(*events, 101, "0-11");
    // The dynamic search runs at this point, when only 105, 18 and 101 are recorded in assigned_.
    assign(*wideEvents, -1, "0-11");
    assign(*comfortNoise, kComfortNoiseNumber, nullptr);
    assign(*wideComfortNoise, kWideComfortNoiseNumber, nullptr);
    assign(*vp8, 120, nullptr);
}

void CoreCodecs::releaseAssigned() {
    // The profile is reset before the record is cleared, so later assign calls start again from
    // kFirstDynamicNumber on a reset profile.
    sal_av_profile_reset();
    assigned_.clear();
    nextDynamicNumber_ = kFirstDynamicNumber;
}

// Configured codecs come first, in configuration order, and are never reordered among themselves.
// Profile codecs are ranked against them as well, so a profile silk can land ahead of a configured
// gsm.
SalPayloadList CoreCodecs::buildList(const CoreConfig* config, SalStreamType kind) {
    SalPayloadList list;
    add_configured_codecs(config, kind, list);
    add_profile_codecs(kind, list);
    return list;
}
