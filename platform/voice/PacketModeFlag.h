#pragma once
// Process-wide packet mode, switched through VoENetwork::SetPacketMode. Mode 1 means compact
// RTP headers on the way out (done by a transport modifier installed through TransportHooks)
// and relaxed RTCP: while it is on, sender reports and report blocks count whatever SSRC they
// carry.
namespace voice {

class PacketModeFlag {
public:
    static void set(int mode);  // on for 1, off for anything else
    static bool isOn();
};

}  // namespace voice
