/*
 * Carries out SDP offer/answer on media descriptions. oa_negotiate_outgoing pairs each stream of
 * this side's offer with the answer stream of the same protocol and type. oa_negotiate_incoming
 * pairs the offer's streams with local streams by position. Each stream pass matches payloads,
 * works out the direction, and for RTP/SAVP matches a crypto suite. A stream is declined by
 * setting its port to 0. oa_audio_refused runs incoming negotiation into a throwaway answer. No
 * state is kept between calls.
 */
#include "voip/signalling/sal/OfferAnswer.h"

#include <strings.h>

#include <algorithm>

#include "voip/signalling/sal/CoreLog.h"

namespace {

// A missing mime type compares as empty. The G.729 exception only goes one way: a remote G729A
// matches a local G729, but a remote G729 never matches a local G729A.
bool mime_matches(const PayloadType& local, const PayloadType& remote) {
    const char* localMime = local.mime_type ? local.mime_type : "";
    const char* remoteMime = remote.mime_type ? remote.mime_type : "";
    if (strcasecmp(localMime, remoteMime) == 0) return true;
    // Annex A is decoded by the same G.729 decoder.
    return strcasecmp(localMime, "G729") == 0 && strcasecmp(remoteMime, "G729A") == 0;
}

// Returns the first local entry in local order, so among local duplicates the earlier one wins.
const PayloadType* find_local_match(const SalPayloadList& local, const PayloadType& remote) {
    for (const auto& candidate : local) {
        if (mime_matches(*candidate, remote) && candidate->clock_rate == remote.clock_rate)
            return candidate.get();
    }
    return nullptr;
}

bool list_has_number(const SalPayloadList& list, int number) {
    return list.findByNumber(number) != nullptr;
}

// Whether the list reads something under that number already (a number the answer gave
// only for sending does not count: what we offered there is still what we read there).
bool receives_at(const SalPayloadList& list, int number) {
    return std::any_of(list.begin(), list.end(), [number](const auto& payload) {
        return payload_type_number(*payload) == number &&
               (payload->flags & PAYLOAD_TYPE_FLAG_CAN_RECV) != 0;
    });
}

// Comfort noise carries no audio of its own: a stream whose only agreed payloads are
// telephone events and comfort noise is declined as one with events alone is.
bool usable_first_payload(const SalPayloadList& payloads) {
    // For example, [telephone-event, PCMU] fails because its first entry is an event. A list with
    // no sendable codec also fails.
    return !payloads.empty() && !payload_type_is_telephone_event(payloads.front()) &&
           std::any_of(payloads.begin(), payloads.end(), [](const auto& payload) {
               return payload_type_is_codec(*payload) &&
                      (payload->flags & PAYLOAD_TYPE_FLAG_CAN_SEND) != 0;
           });
}

const char* mime_of(const PayloadType& payload) {
    return payload.mime_type ? payload.mime_type : "";
}

// A remote port of 0 leaves the payloads empty, so the stream ends with port 0. Address, port,
// bandwidth and ptime come from the remote side, because that is where we send. Crypto runs last,
// so a failed suite match declines even a stream with usable payloads.
SalStreamDescription negotiate_outgoing_stream(const SalStreamDescription& local,
                                               const SalStreamDescription& remote) {
    SalStreamDescription result;
    if (remote.port != 0)
        result.payloads = oa_match_payloads(local.payloads, remote.payloads, true, false);
    result.proto = remote.proto;
    result.type = local.type;
    result.typeother = local.typeother;
    result.dir = oa_outgoing_direction(local.dir, remote.dir);
    if (usable_first_payload(result.payloads)) {
        result.addr = remote.addr;
        result.port = remote.port;
        result.bandwidth = remote.bandwidth;
        result.ptime = remote.ptime;
    } else {
        result.port = 0;
    }
    if (result.proto == SalProtoRtpSavp) {
        result.crypto = {};
        if (!oa_match_crypto(local.crypto, remote.crypto, result.crypto[0], result.crypto_local_tag,
                             false))
            result.port = 0;
    }
    return result;
}

// An RTP/AVP offer may be answered from a local RTP/SAVP stream. The answer keeps the remote
// protocol, so negotiate_incoming_stream then skips crypto for it.
const SalStreamDescription* local_stream_for(const SalMediaDescription& local,
                                             const SalStreamDescription& remote) {
    const SalStreamDescription* found =
        sal_media_description_find_stream(local, remote.proto, remote.type);
    if (!found && remote.proto == SalProtoRtpAvp)
        found = sal_media_description_find_stream(local, SalProtoRtpSavp, remote.type);
    return found;
}

// Inactive with port 0, as declined streams are. typeother is cut to kSalMediaNameMaxLength.
SalStreamDescription declined_stream(const SalStreamDescription& remote) {
    SalStreamDescription result;
    result.dir = SalStreamInactive;
    result.port = 0;
    result.type = remote.type;
    result.proto = remote.proto;
    if (remote.type == SalOther)
        result.typeother = remote.typeother.substr(0, kSalMediaNameMaxLength);
    return result;
}

// Payloads are matched even when the remote port is 0, but the port stays 0 then. Address,
// candidates and port come from the local stream, because the answer tells the peer where to send.
// useLocalKey is true, so our own key is sent back.
SalStreamDescription negotiate_incoming_stream(const SalStreamDescription& local,
                                               const SalStreamDescription& remote,
                                               bool oneMatchingCodec) {
    SalStreamDescription result;
    result.payloads = oa_match_payloads(local.payloads, remote.payloads, false, oneMatchingCodec);
    result.proto = remote.proto;
    result.type = local.type;
    result.typeother = local.typeother;
    result.dir = oa_incoming_direction(local.dir, remote.dir);
    if (usable_first_payload(result.payloads) && remote.port != 0) {
        result.addr = local.addr;
        result.candidates = local.candidates;
        result.port = local.port;
        result.bandwidth = local.bandwidth;
        result.ptime = local.ptime;
    } else {
        result.port = 0;
    }
    if (result.proto == SalProtoRtpSavp) {
        result.crypto = {};
        if (!oa_match_crypto(local.crypto, remote.crypto, result.crypto[0], result.crypto_local_tag,
                             true))
            result.port = 0;
    }
    return result;
}

}  // namespace

// Example: we offered SILK as 96 and events as 101, and the answer gives SILK as 101. Since local
// has 101, the agreed copy at 101 is send-only. A second, receive-only copy of our SILK entry is
// added. Later, our events entry at 101 is added for receiving, because nothing receives at 101
// yet.
SalPayloadList oa_match_payloads(const SalPayloadList& local, const SalPayloadList& remote,
                                 bool readingResponse, bool oneMatchingCodec) {
    SalPayloadList result;
    bool codecTaken = false;
    for (const auto& offered : remote) {
        const PayloadType* matched = find_local_match(local, *offered);
        if (!matched) {
            core_message("No match for %s/%i", mime_of(*offered), offered->clock_rate);
            continue;
        }
        // Events and silence descriptions go beside the one codec, not in its place.
        if (oneMatchingCodec && payload_type_is_codec(*matched)) {
            if (codecTaken) continue;
            codecTaken = true;
        }
        const int remoteNumber = payload_type_number(*offered);
        const int localNumber = payload_type_number(*matched);
        // An answer's numbers say what the answerer reads, an offer's what the offerer reads
        // (RFC 3264 6.1): what comes to us keeps the number we offered. The answer's own
        // number is read as well only where we gave it to nothing: one we gave another
        // encoding (SILK and events swapped) reads as what we offered there.
        const bool renumbered = readingResponse && remoteNumber != localNumber;
        PayloadTypePtr agreed = payload_type_copy(*matched);
        // The peer's format parameters become what we use when sending to it.
        if (offered->send_fmtp) payload_type_set_send_fmtp(agreed.get(), offered->send_fmtp);
        if (!renumbered || !list_has_number(local, remoteNumber))
            payload_type_set_flag(agreed.get(), PAYLOAD_TYPE_FLAG_CAN_RECV);
        payload_type_set_flag(agreed.get(), PAYLOAD_TYPE_FLAG_CAN_SEND);
        // The number is set last, after the receive test, which compares the remote number with
        // local's numbers.
        payload_type_set_number(*agreed, remoteNumber);
        result.push_back(std::move(agreed));
        if (renumbered) {
            core_warning(
                "For payload type %s, proposed number was %i but the remote phone "
                "answered %i",
                mime_of(*matched), localNumber, remoteNumber);
            PayloadTypePtr receiveOnly = payload_type_copy(*matched);
            payload_type_set_flag(receiveOnly.get(), PAYLOAD_TYPE_FLAG_CAN_RECV);
            result.push_back(std::move(receiveOnly));
        }
    }
    // Every local number that nothing in the result receives on yet gets a receive-only copy of
    // our entry, even for codecs the answer dropped.
    if (readingResponse) {
        for (const auto& offeredByUs : local) {
            if (receives_at(result, payload_type_number(*offeredByUs))) continue;
            PayloadTypePtr extra = payload_type_copy(*offeredByUs);
            payload_type_set_flag(extra.get(), PAYLOAD_TYPE_FLAG_CAN_RECV);
            core_message("Adding %s/%i for compatibility, just in case.", mime_of(*extra),
                         extra->clock_rate);
            result.push_back(std::move(extra));
        }
    }
    return result;
}

// Scans remote in order and stops at the first SalCryptoNone entry. For each remote entry it
// checks every local entry. result is left untouched when 0 is returned. The key is cut to
// kSalSrtpKeyMaxLength.
int oa_match_crypto(const std::array<SalSrtpCryptoAttribute, kSalMaxCrypto>& local,
                    const std::array<SalSrtpCryptoAttribute, kSalMaxCrypto>& remote,
                    SalSrtpCryptoAttribute& result, std::uint32_t& resultLocalTag,
                    bool useLocalKey) {
    for (const auto& theirs : remote) {
        if (theirs.algo == SalCryptoNone) break;
        for (const auto& ours : local) {
            if (ours.algo != theirs.algo) continue;
            result.algo = ours.algo;
            const std::string& key = useLocalKey ? ours.master_key : theirs.master_key;
            result.master_key = key.substr(0, kSalSrtpKeyMaxLength);
            result.tag = useLocalKey ? theirs.tag : ours.tag;
            resultLocalTag = ours.tag;
            return 1;
        }
    }
    return 0;
}

// Streams with no match in the answer are dropped and the rest are packed together, so result
// index i need not be offer index i. Session address and bandwidth are taken from the answer.
int oa_negotiate_outgoing(const SalMediaDescription& localOffer,
                          const SalMediaDescription& remoteAnswer, SalMediaDescription& result) {
    SalMediaDescription negotiated;
    int matched = 0;
    for (int i = 0; i < localOffer.nstreams && i < static_cast<int>(kSalMaxStreams); ++i) {
        core_message("Processing for stream %i", i);
        const SalStreamDescription& local = localOffer.streams[i];
        const SalStreamDescription* remote =
            sal_media_description_find_stream(remoteAnswer, local.proto, local.type);
        if (!remote) {
            core_warning("No matching stream for %i", i);
            continue;
        }
        negotiated.streams[matched++] = negotiate_outgoing_stream(local, *remote);
    }
    negotiated.nstreams = matched;
    negotiated.bandwidth = remoteAnswer.bandwidth;
    negotiated.addr = remoteAnswer.addr;
    result = std::move(negotiated);
    return 0;
}

// Streams are paired by position and stop at the shorter of the two counts. Offered streams beyond
// the local count get no answer entry at all.
int oa_negotiate_incoming(const SalMediaDescription& localCapabilities,
                          const SalMediaDescription& remoteOffer, SalMediaDescription& result,
                          bool oneMatchingCodec) {
    SalMediaDescription answer;
    int i = 0;
    for (; i < remoteOffer.nstreams && i < localCapabilities.nstreams &&
           i < static_cast<int>(kSalMaxStreams);
         ++i) {
        const SalStreamDescription& remote = remoteOffer.streams[i];
        const SalStreamDescription* local = nullptr;
        // A stream with an unknown protocol is declined without looking up a local stream.
        if (remote.proto == SalProtoUnknown) {
            core_warning("Unknown protocol for mline %i, declining", i);
        } else {
            local = local_stream_for(localCapabilities, remote);
        }
        answer.streams[i] = local ? negotiate_incoming_stream(*local, remote, oneMatchingCodec)
                                  : declined_stream(remote);
    }
    answer.nstreams = i;
    answer.username = localCapabilities.username;
    answer.addr = localCapabilities.addr;
    answer.bandwidth = localCapabilities.bandwidth;
    answer.session_id = localCapabilities.session_id;
    answer.session_ver = localCapabilities.session_ver;
    result = std::move(answer);
    return 0;
}

// The answer's direction is seen from the answerer: an answered sendonly means it sends, so we
// only receive. A local sendonly or recvonly is kept unless either side is inactive.
SalStreamDir oa_outgoing_direction(SalStreamDir local, SalStreamDir answered) {
    if (local == SalStreamInactive || answered == SalStreamInactive) return SalStreamInactive;
    switch (local) {
        case SalStreamSendRecv:
            if (answered == SalStreamSendOnly) return SalStreamRecvOnly;
            if (answered == SalStreamRecvOnly) return SalStreamSendOnly;
            return SalStreamSendRecv;
        case SalStreamSendOnly:
            return SalStreamSendOnly;
        case SalStreamRecvOnly:
            return SalStreamRecvOnly;
        case SalStreamInactive:
            break;
    }
    return SalStreamInactive;
}

// Conflicting one-way directions cancel out: for example, local sendonly with an offered sendonly
// gives inactive, because neither side would receive.
SalStreamDir oa_incoming_direction(SalStreamDir local, SalStreamDir offered) {
    if (local == SalStreamInactive || offered == SalStreamInactive) return SalStreamInactive;
    switch (local) {
        case SalStreamSendRecv:
            if (offered == SalStreamSendOnly) return SalStreamRecvOnly;
            if (offered == SalStreamRecvOnly) return SalStreamSendOnly;
            return SalStreamSendRecv;
        case SalStreamSendOnly:
            return offered == SalStreamSendOnly ? SalStreamInactive : SalStreamSendOnly;
        case SalStreamRecvOnly:
            return offered == SalStreamRecvOnly ? SalStreamInactive : SalStreamRecvOnly;
        case SalStreamInactive:
            break;
    }
    return SalStreamInactive;
}

// Relies on incoming negotiation keeping stream positions. An audio stream at an index the answer
// does not reach counts as refused. With no audio stream carrying a port, the result is false.
bool oa_audio_refused(const SalMediaDescription& localCapabilities,
                      const SalMediaDescription& remoteOffer) {
    SalMediaDescription answer;
    oa_negotiate_incoming(localCapabilities, remoteOffer, answer, false);
    bool audioOffered = false;
    for (int i = 0; i < remoteOffer.nstreams && i < static_cast<int>(kSalMaxStreams); ++i) {
        const SalStreamDescription& offered = remoteOffer.streams[i];
        if (offered.type != SalAudio || offered.port == 0) continue;
        audioOffered = true;
        if (i < answer.nstreams && answer.streams[i].port != 0) return false;
    }
    return audioOffered;
}
