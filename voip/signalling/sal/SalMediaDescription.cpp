/*
 * Query and comparison helpers for media descriptions. Every loop visits only the used streams,
 * and the stream count is clamped so that a bad nstreams never indexes past the fixed array.
 * Direction queries build one direction for the whole description out of the directions of its
 * streams.
 */
#include "voip/signalling/sal/SalMediaDescription.h"

#include <algorithm>

namespace {

std::size_t used_streams(const SalMediaDescription& md) {
    // Example: nstreams -1 gives 0 streams, and 7 gives kSalMaxStreams (4).
    return static_cast<std::size_t>(std::clamp(md.nstreams, 0, static_cast<int>(kSalMaxStreams)));
}

// A stream matches its own direction. For send-only it also matches when it is send-recv and
// either the session address or the stream address is null. An empty stream address is not null,
// so then only the session address decides.
bool stream_has_dir(const SalMediaDescription& md, const SalStreamDescription& stream,
                    SalStreamDir dir) {
    if (stream.dir == dir) return true;
    return dir == SalStreamSendOnly && stream.dir == SalStreamSendRecv &&
           (sal_address_is_null(md.addr) || sal_address_is_null(stream.addr));
}

bool some_stream_has_dir(const SalMediaDescription& md, SalStreamDir dir) {
    for (std::size_t i = 0; i < used_streams(md); ++i)
        if (stream_has_dir(md, md.streams[i], dir)) return true;
    return false;
}

// Payloads are compared position by position, so the same payloads in another order compare
// unequal.
bool payloads_equal(const SalPayloadList& a, const SalPayloadList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const PayloadType& p = a[i];
        const PayloadType& q = b[i];
        if (payload_type_number(p) != payload_type_number(q) ||
            payload_type_mime(p) != payload_type_mime(q) || p.clock_rate != q.clock_rate ||
            p.channels != q.channels)
            return false;
    }
    return true;
}

} // namespace

SalMediaDescriptionPtr sal_media_description_new() {
    return std::make_shared<SalMediaDescription>();
}

SalStreamDescription* sal_media_description_find_stream(SalMediaDescription& md,
                                                        SalMediaProto proto, SalStreamType type) {
    for (std::size_t i = 0; i < used_streams(md); ++i) {
        SalStreamDescription& stream = md.streams[i];
        if (stream.proto == proto && stream.type == type) return &stream;
    }
    return nullptr;
}

const SalStreamDescription* sal_media_description_find_stream(const SalMediaDescription& md,
                                                              SalMediaProto proto,
                                                              SalStreamType type) {
    // Casting away const reuses the mutable search; the result is handed back only as const.
    return sal_media_description_find_stream(const_cast<SalMediaDescription&>(md), proto, type);
}

// A description with no used streams counts as empty.
bool sal_media_description_empty(const SalMediaDescription& md) {
    for (std::size_t i = 0; i < used_streams(md); ++i)
        if (md.streams[i].port != 0) return false;
    return true;
}

void sal_media_description_set_dir(SalMediaDescription& md, SalStreamDir dir) {
    for (std::size_t i = 0; i < used_streams(md); ++i) md.streams[i].dir = dir;
}

// With no used streams all three flags are false, so send-only, recv-only and inactive are
// reported and send-recv is not. Example: one send-only stream plus one inactive stream gives
// send-only true and inactive false.
bool sal_media_description_has_dir(const SalMediaDescription& md, SalStreamDir dir) {
    const bool sendRecv = some_stream_has_dir(md, SalStreamSendRecv);
    const bool sendOnly = some_stream_has_dir(md, SalStreamSendOnly);
    const bool recvOnly = some_stream_has_dir(md, SalStreamRecvOnly);
    switch (dir) {
        case SalStreamSendOnly: return !recvOnly && !sendRecv;
        case SalStreamRecvOnly: return !sendOnly && !sendRecv;
        case SalStreamSendRecv: return sendRecv;
        case SalStreamInactive: return !sendOnly && !sendRecv && !recvOnly;
    }
    // Reached only for a value outside the four directions.
    return false;
}

bool sal_stream_description_equals(const SalStreamDescription& a, const SalStreamDescription& b) {
    return a.proto == b.proto && a.type == b.type && a.addr == b.addr && a.port == b.port &&
           payloads_equal(a.payloads, b.payloads) && a.bandwidth == b.bandwidth &&
           a.ptime == b.ptime && a.dir == b.dir;
}

bool sal_media_description_equals(const SalMediaDescription& a, const SalMediaDescription& b) {
    if (a.addr != b.addr || a.nstreams != b.nstreams || a.bandwidth != b.bandwidth) return false;
    // nstreams is already known to be equal here, so both descriptions have the same clamped
    // count.
    for (std::size_t i = 0; i < used_streams(a); ++i)
        if (!sal_stream_description_equals(a.streams[i], b.streams[i])) return false;
    return true;
}

// An exact text comparison; other spellings of a null address do not match.
bool sal_address_is_null(const std::string& addr) { return addr == "0.0.0.0" || addr == "::0"; }
