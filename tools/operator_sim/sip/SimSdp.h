#pragma once
// The SDP the local SIP server puts in its answers and requests: one audio stream at the
// media address a test chose (where an RTP echo may listen), answering the client's offer
// with the first codec it offers and the comfort noise and telephone events beside it.
#include <string>

namespace operator_sim {

enum class SimMediaDirection { SendRecv, SendOnly, RecvOnly, Inactive };

class SimSdp {
public:
    // The answer to an offer: the preferred payload when the offer has it, else the offer's
    // first audio payload, plus the comfort noise (unless told to drop it, as a far end that
    // takes none does) and the telephone-event offered at that codec's clock rate, in the
    // offer's order (none when the offer has none at it), and the direction that mirrors the
    // offer's. Empty when the offer has no audio stream.
    // With answerNumber (0-127) the codec is bound to that number instead of the offer's
    // (RFC 3264 6.1 lets an answer do so), as far ends with dynamic numbers of their own do.
    static std::string answer(const std::string& offer, const std::string& host, int port,
                              int version, int preferredPayload = -1, bool keepComfortNoise = true,
                              int answerNumber = -1);
    // An offer of G.729, PCMU, PCMA, comfort noise and telephone-event (all at 8000 Hz).
    static std::string offer(const std::string& host, int port, int version,
                             SimMediaDirection direction = SimMediaDirection::SendRecv);
    // The clock rate of an audio payload type: the one its rtpmap encoding names ("G729/8000"),
    // else the one RFC 3551 gives a static number; 0 when neither says.
    static int clockRate(int payload, const std::string& encoding);
    // Whether an rtpmap encoding is RFC 4733 telephone events ("telephone-event/16000").
    static bool isTelephoneEvent(const std::string& encoding);
    // Whether a payload type is RFC 3389 comfort noise: its rtpmap encoding names "CN", or it
    // has none and is the static 13.
    static bool isComfortNoise(int payload, const std::string& encoding);
    static constexpr int kStaticComfortNoisePayload = 13;
    // The direction an SDP text asks for (a=sendonly...), send-receive when none is given.
    static SimMediaDirection direction(const std::string& sdp);
};

}  // namespace operator_sim
