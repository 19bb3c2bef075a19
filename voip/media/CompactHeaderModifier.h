#pragma once
// Packet mode on the voice-engine kit's sockets: an oRTP transport modifier per channel that
// rewrites outgoing RTP to the compact 4-byte header while the kit's packet-mode flag is on,
// and expands every incoming compact packet back to a standard header, whatever the flag,
// before anything else of the kit looks at it.
//
// The modifier sits nearest the socket, so it sees outgoing packets last (after the kit kept
// them for its statistics) and incoming ones first. It runs on the channel's audio thread
// with the channel locked, so its sender and receiver states need no lock of their own.
#include <cstdint>
#include <memory>

#include "voip/media/CompactRtpHeader.h"

struct _RtpTransportModifier;
struct msgb;

namespace qx_media_engine {

class CompactHeaderModifier {
public:
    // The expanded packets' SSRC is the channel's own sending SSRC plus this.
    static constexpr std::uint32_t kExpansionSsrcOffset = 256;

    // The oRTP view of a new modifier. rtp: for an RTP transport (compresses and expands);
    // otherwise for an RTCP transport (expands only: nothing compact is sent on RTCP). The
    // view owns the modifier: oRTP ends both through its t_destroy when the channel goes.
    static _RtpTransportModifier* create(bool rtp);
    // The modifier behind an oRTP view made by create().
    static CompactHeaderModifier& of(_RtpTransportModifier* view);

    explicit CompactHeaderModifier(bool rtp);
    ~CompactHeaderModifier();
    CompactHeaderModifier(const CompactHeaderModifier&) = delete;
    CompactHeaderModifier& operator=(const CompactHeaderModifier&) = delete;

    // Installs a factory in the kit, so every channel created from now on gets an RTP and an
    // RTCP modifier; uninstall() removes it (channels keep theirs).
    static void install();
    static void uninstall();

    // The rewrites on one message, as oRTP calls them; each returns the message's new size.
    int processOnSend(msgb* message);
    int processOnReceive(msgb* message);

private:
    std::uint32_t expansionSsrc() const;

    const bool rtp_;
    std::unique_ptr<_RtpTransportModifier> view_;
    CompactSenderState sender_;
    std::unique_ptr<CompactReceiverState> receiver_;  // made at the first compact packet
};

}  // namespace qx_media_engine
