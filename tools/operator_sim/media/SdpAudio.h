#pragma once
// The audio stream of an SDP text as the operator's media side needs it: where the other
// end receives (connection address, audio port) and the payload types of the m=audio line
// in their order (the first one of an answer is the codec the call runs with), with the
// encodings the stream's rtpmap lines give them.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace operator_sim {

struct SdpAudio {
    std::string host;  // session- or media-level c= address
    int port = 0;      // m=audio port
    std::vector<int> payloads;
    std::map<int, std::string> encodings;  // a=rtpmap: payload -> "SILK/16000"

    // The stream's telephone-event payload type at the clock rate of its first payload, where
    // events share the codec's timestamps (RFC 4733 2.1); -1 when it has none at that rate.
    int telephoneEventPayload() const;

    // Null when the text has no m=audio line with a port, or no connection address.
    static std::optional<SdpAudio> parse(const std::string& sdp);
};

}  // namespace operator_sim
