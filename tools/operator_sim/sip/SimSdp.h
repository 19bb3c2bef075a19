#pragma once
// The SDP the local SIP server puts in its answers and requests: one audio stream at the
// media address a test chose (where an RTP echo may listen), answering the client's offer
// with the first codec it offers.
#include <string>

namespace operator_sim {

enum class SimMediaDirection { SendRecv, SendOnly, RecvOnly, Inactive };

class SimSdp {
public:
    // The answer to an offer: the preferred payload when the offer has it, else the offer's
    // first audio payload, plus the telephone-event offered at that codec's clock rate (none
    // when the offer has none at it), and the direction that mirrors the offer's. Empty when
    // the offer has no audio stream.
    static std::string answer(const std::string& offer, const std::string& host, int port,
                              int version, int preferredPayload = -1);
    // An offer of G.729, PCMU, PCMA and telephone-event.
    static std::string offer(const std::string& host, int port, int version,
                             SimMediaDirection direction = SimMediaDirection::SendRecv);
    // The clock rate of an audio payload type: the one its rtpmap encoding names ("G729/8000"),
    // else the one RFC 3551 gives a static number; 0 when neither says.
    static int clockRate(int payload, const std::string& encoding);
    // Whether an rtpmap encoding is RFC 4733 telephone events ("telephone-event/16000").
    static bool isTelephoneEvent(const std::string& encoding);
    // The direction an SDP text asks for (a=sendonly...), send-receive when none is given.
    static SimMediaDirection direction(const std::string& sdp);
};

}  // namespace operator_sim
