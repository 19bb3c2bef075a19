#pragma once
// Lets a layer above the kit rewrite packets on their way to and from the sockets, as oRTP
// transport modifiers. A factory registered here is asked for modifiers whenever a channel is
// created; what it returns is appended to that channel's RTP (and RTCP) transport and
// destroyed with the channel through the modifier's own t_destroy.
//
// Rules for a modifier:
//  - t_process_on_send and t_process_on_receive return the size of the whole message after
//    the change (msgdsize), never a part of it; oRTP moves the write pointer by the
//    difference. Outgoing RTCP is flattened into one block before it reaches the modifiers,
//    so a modifier may work on b_rptr..b_wptr alone.
//  - Received datagrams lie in a buffer with at least kReceiveHeadroom bytes free after
//    them, so a modifier may grow a packet in place by up to that much.
//  - The modifiers last appended sit nearest the socket: they see outgoing packets last and
//    incoming packets first.
//  - A modifier runs on the channel's audio thread with the channel locked: it must not call
//    back into the kit.
#include <functional>

struct _RtpTransportModifier;

namespace voice {

struct ChannelModifiers {
    _RtpTransportModifier* rtp = nullptr;   // may be null
    _RtpTransportModifier* rtcp = nullptr;  // may be null
};

class TransportHooks {
public:
    static constexpr int kReceiveHeadroom = 64;
    using Factory = std::function<ChannelModifiers(int channel)>;

    // Replaces the factory (an empty one removes it). Channels created before keep theirs.
    static void setFactory(Factory factory);
    static ChannelModifiers create(int channel);
};

}  // namespace voice
