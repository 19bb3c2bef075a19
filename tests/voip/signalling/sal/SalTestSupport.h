/*
 * Builds the codec lists and media descriptions the signalling tests feed to the SAL layer. Codec
 * rows become payload types through payload(), gathered into a SalPayloadList. audio_stream()
 * wraps such a list as one audio stream, and local_media() places that stream in a whole
 * description. describe() turns a list back into short strings that tests compare with expected
 * vectors.
 */
#pragma once
// Small helpers for the signalling tests: captured log lines and quick codec lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/voip/signalling/CoreLogLines.h"
#include "voip/signalling/sal/SalMediaDescription.h"

namespace saltest {

// Captures every library log line while it lives.
using LogCapture = corebasetest::CoreLogLines;

// The number is set after payload_type_make, which takes none. A null fmtp leaves that fmtp unset
// rather than empty. Defaults make packetized audio at a bitrate of 8000.
inline PayloadTypePtr payload(int number, const char* mime, int rate, int channels = 1,
                              const char* recvFmtp = nullptr, const char* sendFmtp = nullptr,
                              int type = PAYLOAD_AUDIO_PACKETIZED, int bitrate = 8000) {
    PayloadTypePtr pt = payload_type_make(type, mime, rate, channels, bitrate);
    payload_type_set_number(*pt, number);
    if (recvFmtp) payload_type_set_recv_fmtp(pt.get(), recvFmtp);
    if (sendFmtp) payload_type_set_send_fmtp(pt.get(), sendFmtp);
    return pt;
}

// The fields follow payload()'s leading parameters, so a brace row like {18, "G729", 8000} fills
// number, mime and rate.
struct Codec {
    int number;
    const char* mime;
    int rate;
    int channels = 1;
    const char* fmtp = nullptr;  // send fmtp, as a parsed remote codec carries it
};

// Keeps the rows' order. Each payload gets no receive fmtp, and its send fmtp is the row's fmtp.
inline SalPayloadList codecs(std::initializer_list<Codec> list) {
    SalPayloadList result;
    for (const Codec& c : list)
        result.push_back(payload(c.number, c.mime, c.rate, c.channels, nullptr, c.fmtp));
    return result;
}

// Each entry reads "number mime/rate", e.g. "18 G729/8000". Channels and fmtp are left out, so
// lists differing only there describe alike.
inline std::vector<std::string> describe(const SalPayloadList& list) {
    std::vector<std::string> out;
    for (const auto& pt : list)
        out.push_back(std::to_string(payload_type_number(*pt)) + " " +
                      std::string(payload_type_mime(*pt)) + "/" + std::to_string(pt->clock_rate));
    return out;
}

inline SalStreamDescription audio_stream(SalPayloadList payloads, int port = 7078,
                                         SalMediaProto proto = SalProtoRtpAvp,
                                         SalStreamDir dir = SalStreamSendRecv) {
    // Only proto, type, port, payloads and dir are set. Address, bandwidth, ptime, crypto and
    // candidates stay as a new SalStreamDescription has them.
    SalStreamDescription stream;
    stream.proto = proto;
    stream.type = SalAudio;
    stream.port = port;
    stream.payloads = std::move(payloads);
    stream.dir = dir;
    return stream;
}

// The subscriber's own description: one audio stream of those payloads at 127.0.0.1:7078.
inline SalMediaDescriptionPtr local_media(SalPayloadList payloads) {
    SalMediaDescriptionPtr md = sal_media_description_new();
    md->addr = "127.0.0.1";
    md->username = "13800138000";
    md->nstreams = 1;
    md->streams[0] = audio_stream(std::move(payloads), 7078);
    return md;
}

}  // namespace saltest
