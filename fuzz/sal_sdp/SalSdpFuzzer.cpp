// Feeds arbitrary bodies through what a received SDP goes through in the signalling layer:
// parsing into a media description, printing it again and parsing that back, and offer/answer
// against the client's own capabilities both ways.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "voip/signalling/sal/AudioProfile.h"
#include "voip/signalling/sal/OfferAnswer.h"
#include "voip/signalling/sal/SdpConversion.h"

namespace {

SalMediaDescription local_capabilities() {
    SalMediaDescription md;
    md.addr = "192.168.1.20";
    md.username = "13800138000";
    md.nstreams = 1;
    SalStreamDescription& audio = md.streams[0];
    audio.proto = SalProtoRtpAvp;
    audio.type = SalAudio;
    audio.port = 7078;
    PayloadTypePtr silk = payload_type_make(PAYLOAD_AUDIO_PACKETIZED, "SILK", 16000, 1, 8000);
    payload_type_set_number(*silk, 105);
    PayloadTypePtr g729 = payload_type_make(PAYLOAD_AUDIO_PACKETIZED, "G729", 8000, 1, 8000);
    payload_type_set_number(*g729, 18);
    PayloadTypePtr events =
        payload_type_make(PAYLOAD_AUDIO_PACKETIZED, "telephone-event", 8000, 1, 0);
    payload_type_set_number(*events, 101);
    audio.payloads.push_back(std::move(silk));
    audio.payloads.push_back(std::move(g729));
    audio.payloads.push_back(std::move(events));
    return md;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SalMediaDescription local = local_capabilities();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SalMediaDescriptionPtr remote = sal_media_description_from_sdp_text(text);
    if (!remote) return 0;
    if (remote->nstreams < 0 || remote->nstreams > static_cast<int>(kSalMaxStreams))
        __builtin_trap();

    if (auto printed = sal_media_description_to_sdp_text(*remote)) {
        SalMediaDescriptionPtr again = sal_media_description_from_sdp_text(*printed);
        if (!again) __builtin_trap();  // what we print we must read back
    }
    SalMediaDescription answer;
    oa_negotiate_incoming(local, *remote, answer, true);
    sal_media_description_to_sdp_text(answer);
    SalMediaDescription result;
    oa_negotiate_outgoing(local, *remote, result);
    return 0;
}
