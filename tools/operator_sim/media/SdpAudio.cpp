/*
 * Reads an SDP text line by line and keeps its first usable m=audio section: the port, the payload
 * list and the rtpmap encodings. The host comes from that section's c= line, or else from the
 * session-level one. Later media sections, and attributes of non-audio sections, are ignored.
 * telephoneEventPayload then picks a telephone-event type whose clock rate matches the first
 * payload's.
 */
#include "tools/operator_sim/media/SdpAudio.h"

#include <sstream>

#include "tools/operator_sim/sip/SimSdp.h"

namespace operator_sim {
namespace {

// "IN IP4 127.0.0.1" -> "127.0.0.1"
std::optional<std::string> connectionAddress(const std::string& value) {
    std::istringstream fields(value);
    std::string network, type, address;
    if (!(fields >> network >> type >> address) || network != "IN") return std::nullopt;
    if (const auto slash = address.find('/'); slash != std::string::npos) address.resize(slash);
    return address;
}

bool parseAudioLine(const std::string& value, SdpAudio& audio) {
    std::istringstream fields(value);
    std::string media, port, profile;
    if (!(fields >> media >> port >> profile) || media != "audio") return false;
    try {
        std::size_t used = 0;
        // The port must be all digits within 1..65535, so a rejected stream with port 0, or
        // "49170/2", fails.
        audio.port = std::stoi(port, &used);
        if (used != port.size() || audio.port <= 0 || audio.port > 65535) return false;
    } catch (const std::exception&) {
        return false;
    }
    std::string payload;
    while (fields >> payload) {
        try {
            std::size_t used = 0;
            // Tokens that are not whole numbers in 0..127 are skipped instead of failing the line.
            const int number = std::stoi(payload, &used);
            if (used == payload.size() && number >= 0 && number <= 127)
                audio.payloads.push_back(number);
        } catch (const std::exception&) {
        }
    }
    return !audio.payloads.empty();
}

// "a=rtpmap:96 telephone-event/16000" -> encodings[96] = "telephone-event/16000"
void parseRtpmap(const std::string& value, SdpAudio& audio) {
    static const std::string kPrefix = "rtpmap:";
    if (value.compare(0, kPrefix.size(), kPrefix) != 0) return;
    std::istringstream fields(value.substr(kPrefix.size()));
    std::string payload, encoding;
    if (!(fields >> payload >> encoding)) return;
    try {
        std::size_t used = 0;
        const int number = std::stoi(payload, &used);
        if (used == payload.size() && number >= 0 && number <= 127)
            audio.encodings[number] = encoding;
    } catch (const std::exception&) {
    }
}

}  // namespace

std::optional<SdpAudio> SdpAudio::parse(const std::string& sdp) {
    SdpAudio audio;
    std::optional<std::string> sessionHost, mediaHost;
    bool inMedia = false;  // c= lines before the first m= line are the session's
    bool inAudio = false;
    bool haveAudio = false;
    std::istringstream lines(sdp);
    std::string line;
    while (std::getline(lines, line)) {
        // Accepts CRLF as well as LF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 2 || line[1] != '=') continue;
        const std::string value = line.substr(2);
        if (line[0] == 'm') {
            inMedia = true;
            SdpAudio candidate;
            // Each m= line fills a fresh candidate, so a failing line leaves audio untouched. A
            // later m=audio can still be taken after an earlier one failed, but none after the
            // first success.
            inAudio = !haveAudio && parseAudioLine(value, candidate);
            if (inAudio) audio = candidate;
            haveAudio = haveAudio || inAudio;
        } else if (line[0] == 'a' && inAudio) {
            parseRtpmap(value, audio);
        } else if (line[0] == 'c') {
            // A c= line before any m= line is the session's; one in a non-audio media section is
            // ignored.
            if (!inMedia)
                sessionHost = connectionAddress(value);
            else if (inAudio)
                mediaHost = connectionAddress(value);
        }
    }
    if (!haveAudio) return std::nullopt;
    if (mediaHost)
        audio.host = *mediaHost;
    else if (sessionHost)
        audio.host = *sessionHost;
    else
        return std::nullopt;
    return audio;
}

int SdpAudio::telephoneEventPayload() const {
    if (payloads.empty()) return -1;
    const auto encodingOf = [this](int payload) {
        const auto found = encodings.find(payload);
        return found == encodings.end() ? std::string() : found->second;
    };
    // Example: payloads 96 (SILK/16000) and 101 (telephone-event/16000) give 101 when clockRate
    // reports 16000 for both; a telephone-event/8000 type would be passed over.
    const int rate = SimSdp::clockRate(payloads.front(), encodingOf(payloads.front()));
    for (const int payload : payloads) {
        const std::string encoding = encodingOf(payload);
        // The first payload itself never counts, and a non-positive rate leaves the result at -1.
        if (rate > 0 && payload != payloads.front() && SimSdp::isTelephoneEvent(encoding) &&
            SimSdp::clockRate(payload, encoding) == rate)
            return payload;
    }
    return -1;
}

}  // namespace operator_sim
