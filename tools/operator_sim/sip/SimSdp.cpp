#include "tools/operator_sim/sip/SimSdp.h"

#include <algorithm>

#include <sstream>
#include <vector>

namespace operator_sim {

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

const char* direction_attribute(SimMediaDirection direction) {
    switch (direction) {
        case SimMediaDirection::SendOnly:
            return "a=sendonly";
        case SimMediaDirection::RecvOnly:
            return "a=recvonly";
        case SimMediaDirection::Inactive:
            return "a=inactive";
        case SimMediaDirection::SendRecv:
            break;
    }
    return "a=sendrecv";
}

SimMediaDirection mirrored(SimMediaDirection direction) {
    switch (direction) {
        case SimMediaDirection::SendOnly:
            return SimMediaDirection::RecvOnly;
        case SimMediaDirection::RecvOnly:
            return SimMediaDirection::SendOnly;
        default:
            return direction;
    }
}

std::string session_head(const std::string& host, int version) {
    const std::string v = std::to_string(version);
    return "v=0\r\no=operator 8000 " + v + " IN IP4 " + host + "\r\ns=operator_sim\r\nc=IN IP4 " +
           host + "\r\nt=0 0\r\n";
}

// The rtpmap/fmtp attribute lines of one payload type in the offer.
std::vector<std::string> payload_attributes(const std::vector<std::string>& lines,
                                            const std::string& payload) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (starts_with(line, "a=rtpmap:" + payload + " ") ||
            starts_with(line, "a=fmtp:" + payload + " ")) {
            found.push_back(line);
        }
    }
    return found;
}

}  // namespace

SimMediaDirection SimSdp::direction(const std::string& sdp) {
    for (const std::string& line : lines_of(sdp)) {
        if (line == "a=sendonly") return SimMediaDirection::SendOnly;
        if (line == "a=recvonly") return SimMediaDirection::RecvOnly;
        if (line == "a=inactive") return SimMediaDirection::Inactive;
    }
    return SimMediaDirection::SendRecv;
}

std::string SimSdp::answer(const std::string& offer, const std::string& host, int port,
                           int version, int preferredPayload) {
    const std::vector<std::string> lines = lines_of(offer);
    std::vector<std::string> payloads;
    for (const std::string& line : lines) {
        if (!starts_with(line, "m=audio ")) continue;
        std::istringstream fields(line.substr(8));
        std::string offeredPort, profile, payload;
        fields >> offeredPort >> profile;
        while (fields >> payload) payloads.push_back(payload);
        break;
    }
    if (payloads.empty()) return {};
    const std::string preferred = std::to_string(preferredPayload);
    const bool offersPreferred =
        std::find(payloads.begin(), payloads.end(), preferred) != payloads.end();
    std::vector<std::string> chosen{offersPreferred ? preferred : payloads.front()};
    for (const std::string& payload : payloads) {
        if (payload == chosen.front()) continue;
        for (const std::string& attribute : payload_attributes(lines, payload)) {
            if (attribute.find("telephone-event") != std::string::npos) chosen.push_back(payload);
        }
    }
    std::string sdp = session_head(host, version) + "m=audio " + std::to_string(port) + " RTP/AVP";
    for (const std::string& payload : chosen) sdp += " " + payload;
    sdp += "\r\n";
    for (const std::string& payload : chosen) {
        for (const std::string& attribute : payload_attributes(lines, payload))
            sdp += attribute + "\r\n";
    }
    sdp += std::string(direction_attribute(mirrored(direction(offer)))) + "\r\n";
    return sdp;
}

std::string SimSdp::offer(const std::string& host, int port, int version,
                          SimMediaDirection direction) {
    return session_head(host, version) + "m=audio " + std::to_string(port) +
           " RTP/AVP 18 0 8 101\r\n"
           "a=rtpmap:18 G729/8000\r\na=fmtp:18 annexb=no\r\na=rtpmap:0 PCMU/8000\r\n"
           "a=rtpmap:8 PCMA/8000\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n" +
           direction_attribute(direction) + "\r\n";
}

}  // namespace operator_sim
