/*
 * Reads and writes SDP as text lines. lines_of splits an SDP into non-empty lines, and answer
 * scans them for the first audio m-line. answer picks one codec from that line plus the
 * telephone-event types, and optionally the comfort-noise types, at that codec's clock rate; it
 * may renumber the codec, copies the chosen types' rtpmap and fmtp lines, and mirrors the offer's
 * direction. offer renders a fixed G.729, PCMU, PCMA, CN and telephone-event offer. Both start
 * with the same session lines, with the host as the IPv4 origin and connection address.
 */
#include "tools/operator_sim/sip/SimSdp.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace operator_sim {

namespace {

// Handles both CRLF and bare LF endings: a trailing CR is cut and blank lines are dropped, so
// "v=0\r\n\r\n" gives one line.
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

// A text shorter than the prefix compares unequal, so the result is false instead of a read past
// the end.
bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// SendRecv, and any value outside the enum, render as a=sendrecv.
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

// What the offerer only sends, the answerer only receives: sendonly becomes recvonly and the
// reverse, while sendrecv and inactive stay.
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

// The origin keeps the session id 8000 and carries the given version; host fills both the origin
// and connection lines, always as IN IP4.
std::string session_head(const std::string& host, int version) {
    const std::string v = std::to_string(version);
    return "v=0\r\no=operator 8000 " + v + " IN IP4 " + host + "\r\ns=operator_sim\r\nc=IN IP4 " +
           host + "\r\nt=0 0\r\n";
}

// The rtpmap/fmtp attribute lines of one payload type in the offer.
std::vector<std::string> payload_attributes(const std::vector<std::string>& lines,
                                            const std::string& payload) {
    // The trailing space in each prefix keeps payload "1" from matching "a=rtpmap:101 ..."; the
    // lines keep the offer's order.
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (starts_with(line, "a=rtpmap:" + payload + " ") ||
            starts_with(line, "a=fmtp:" + payload + " ")) {
            found.push_back(line);
        }
    }
    return found;
}

// The encoding an offer's rtpmap gives a payload type ("SILK/16000"), empty without one.
std::string encoding_of(const std::vector<std::string>& lines, const std::string& payload) {
    // "a=rtpmap:101 telephone-event/8000" gives "telephone-event/8000"; only the first rtpmap for
    // the number counts.
    const std::string prefix = "a=rtpmap:" + payload + " ";
    for (const std::string& line : lines) {
        if (starts_with(line, prefix)) return line.substr(prefix.size());
    }
    return {};
}

// A payload type's number, -1 for a text that is not one.
int payload_number(const std::string& text) {
    // Allowing at most three digits keeps stoi from overflowing: "101" gives 101, while "200",
    // "1000", "" and "9a" give -1.
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return -1;
    const int number = std::stoi(text);
    return number <= 127 ? number : -1;
}

// RFC 3551 table 4: a static audio payload type's clock rate, 8000 but for these; 0 past 18.
int static_clock_rate(int payload) {
    switch (payload) {
        case 6:
            return 16000;
        case 10:
        case 11:
            return 44100;
        case 14:
            return 90000;
        case 16:
            return 11025;
        case 17:
            return 22050;
        default:
            // The -1 from payload_number lands here and gives 0.
            return payload >= 0 && payload <= 18 ? 8000 : 0;
    }
}

}  // namespace

// Reads the digits after the first slash: "PCMU/8000" gives 8000 and "opus/48000/2" gives 48000.
// No digits, or more than six, give 0. An encoding without a slash gives 0, and only an empty
// encoding falls back to the static table.
int SimSdp::clockRate(int payload, const std::string& encoding) {
    const auto slash = encoding.find('/');
    if (slash != std::string::npos) {
        std::size_t end = slash + 1;
        while (end < encoding.size() && std::isdigit(static_cast<unsigned char>(encoding[end])))
            ++end;
        if (end > slash + 1 && end - slash - 1 <= 6) return std::stoi(encoding.substr(slash + 1));
        return 0;
    }
    return encoding.empty() ? static_clock_rate(payload) : 0;
}

bool SimSdp::isTelephoneEvent(const std::string& encoding) {
    static const std::string kName = "telephone-event/";
    return encoding.size() > kName.size() &&
           std::equal(kName.begin(), kName.end(), encoding.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

bool SimSdp::isComfortNoise(int payload, const std::string& encoding) {
    // Without an rtpmap, only the static comfort-noise number counts. With one, the name must be
    // CN in any case, followed by a slash and at least one more character, so "CN/" alone is
    // false.
    if (encoding.empty()) return payload == kStaticComfortNoisePayload;
    return encoding.size() > 3 && (encoding[0] == 'C' || encoding[0] == 'c') &&
           (encoding[1] == 'N' || encoding[1] == 'n') && encoding[2] == '/';
}

SimMediaDirection SimSdp::direction(const std::string& sdp) {
    // The first direction attribute anywhere, at session or media level, decides; none means
    // sendrecv.
    for (const std::string& line : lines_of(sdp)) {
        if (line == "a=sendonly") return SimMediaDirection::SendOnly;
        if (line == "a=recvonly") return SimMediaDirection::RecvOnly;
        if (line == "a=inactive") return SimMediaDirection::Inactive;
    }
    return SimMediaDirection::SendRecv;
}

std::string SimSdp::answer(const std::string& offer, const std::string& host, int port, int version,
                           int preferredPayload, bool keepComfortNoise, int answerNumber) {
    const std::vector<std::string> lines = lines_of(offer);
    std::vector<std::string> payloads;
    for (const std::string& line : lines) {
        // Only the first m=audio line is read; after its port and profile, every field is an
        // offered payload type.
        if (!starts_with(line, "m=audio ")) continue;
        std::istringstream fields(line.substr(8));
        std::string offeredPort, profile, payload;
        fields >> offeredPort >> profile;
        while (fields >> payload) payloads.push_back(payload);
        break;
    }
    // An offer with no audio line, or an audio line listing no payload types, gets an empty
    // answer.
    if (payloads.empty()) return {};
    const std::string preferred = std::to_string(preferredPayload);
    const bool offersPreferred =
        std::find(payloads.begin(), payloads.end(), preferred) != payloads.end();
    // The preferred type is used if offered, else the offer's first: preferring 18 against "0 8 13
    // 101" picks 0.
    std::vector<std::string> chosen{offersPreferred ? preferred : payloads.front()};
    // Events and silence descriptions run at the codec's clock (RFC 4733 2.1, RFC 3389):
    // only those at its rate, in the offer's order.
    const int rate = clockRate(payload_number(chosen.front()), encoding_of(lines, chosen.front()));
    // Continuing that example at 8000 Hz, 8 is dropped as a second codec, 13 (CN/8000) stays only
    // with keepComfortNoise, and 101 (telephone-event/8000) stays. A codec whose rate is unknown
    // (0) keeps no companions.
    for (const std::string& payload : payloads) {
        if (payload == chosen.front()) continue;
        const std::string encoding = encoding_of(lines, payload);
        const int number = payload_number(payload);
        const bool companion =
            isTelephoneEvent(encoding) || (keepComfortNoise && isComfortNoise(number, encoding));
        if (rate > 0 && companion && clockRate(number, encoding) == rate) chosen.push_back(payload);
    }
    // The codec's own number in this answer, and its attribute lines under it.
    const std::string codec = chosen.front();
    // Only the codec is renumbered, and only for an answerNumber in 0..127. With codec 96 and
    // answerNumber 110, the m-line lists 110 and "a=rtpmap:96 SILK/16000" becomes "a=rtpmap:110
    // SILK/16000"; companions keep their offered numbers.
    const std::string bound =
        answerNumber >= 0 && answerNumber <= 127 ? std::to_string(answerNumber) : codec;
    const auto numbered = [&](const std::string& payload) {
        return payload == codec ? bound : payload;
    };
    std::string sdp = session_head(host, version) + "m=audio " + std::to_string(port) + " RTP/AVP";
    for (const std::string& payload : chosen) sdp += " " + numbered(payload);
    sdp += "\r\n";
    for (const std::string& payload : chosen) {
        for (std::string attribute : payload_attributes(lines, payload)) {
            const std::size_t colon = attribute.find(':');
            // The first colon sits right before the number in both rtpmap and fmtp lines, so
            // replacing payload.size() characters after it swaps exactly the number.
            attribute.replace(colon + 1, payload.size(), numbered(payload));
            sdp += attribute + "\r\n";
        }
    }
    // The mirrored direction is written once, after all the attribute lines.
    sdp += std::string(direction_attribute(mirrored(direction(offer)))) + "\r\n";
    return sdp;
}

std::string SimSdp::offer(const std::string& host, int port, int version,
                          SimMediaDirection direction) {
    // The payload list is fixed, with annexb=no on G.729 and events 0-15 on 101; only host, port,
    // version and direction vary.
    return session_head(host, version) + "m=audio " + std::to_string(port) +
           " RTP/AVP 18 0 8 13 101\r\n"
           "a=rtpmap:18 G729/8000\r\na=fmtp:18 annexb=no\r\na=rtpmap:0 PCMU/8000\r\n"
           "a=rtpmap:8 PCMA/8000\r\na=rtpmap:13 CN/8000\r\n"
           "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n" +
           direction_attribute(direction) + "\r\n";
}

}  // namespace operator_sim
