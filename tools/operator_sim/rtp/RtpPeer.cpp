/*
 * Picks the peer class from options.mode, echo for Echo and voice for any other mode, and returns
 * it only once its open succeeded; a failed open gives null with *error filled.
 */
#include "tools/operator_sim/rtp/RtpPeer.h"

#include "tools/operator_sim/rtp/RtpEchoPeer.h"
#include "tools/operator_sim/rtp/VoiceRtpPeer.h"

namespace operator_sim {

std::unique_ptr<RtpPeer> RtpPeer::create(const RtpPeerOptions& options, std::string* error) {
    if (options.mode == RtpPeerMode::Echo) {
        auto peer = std::make_unique<RtpEchoPeer>();
        if (!peer->open(options, error)) return nullptr;
        return peer;
    }
    auto peer = std::make_unique<VoiceRtpPeer>();
    if (!peer->open(options, error)) return nullptr;
    return peer;
}

}  // namespace operator_sim
