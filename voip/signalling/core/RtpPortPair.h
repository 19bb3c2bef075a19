#pragma once
// The RTP port a call offers and the RTCP port above it, held bound from the moment the call
// chooses them until it ends. Between an offer and the start of its media there is no moment
// in which anything else on the machine could take the pair: the media engine is handed the
// held sockets and works on copies of them, and the pair stays ours across a media restart.
//
// Both ports are bound on every local IPv4 address without address reuse, the way the media
// engine binds a port itself.
#include <optional>

class RtpPortPair {
public:
    // The pair held: nullopt when either port is taken (by another program, or another call)
    // or out of range. When the machine gives no socket to bind with, a pair without sockets
    // (held() false): the engine's own bind decides then, as it did before ports were held.
    static std::optional<RtpPortPair> hold(int rtpPort);

    // A pair this process holds no sockets for: the media engine binds the ports itself.
    explicit RtpPortPair(int rtpPort) : rtpPort_(rtpPort) {}
    ~RtpPortPair();
    RtpPortPair(RtpPortPair&& other) noexcept;
    RtpPortPair& operator=(RtpPortPair&& other) noexcept;
    RtpPortPair(const RtpPortPair&) = delete;
    RtpPortPair& operator=(const RtpPortPair&) = delete;

    int rtpPort() const { return rtpPort_; }
    bool held() const { return rtpSocket_ >= 0 && rtcpSocket_ >= 0; }
    // The bound sockets, -1 each when not held.
    int rtpSocket() const { return rtpSocket_; }
    int rtcpSocket() const { return rtcpSocket_; }

private:
    RtpPortPair(int rtpPort, int rtpSocket, int rtcpSocket)
        : rtpPort_(rtpPort), rtpSocket_(rtpSocket), rtcpSocket_(rtcpSocket) {}
    void close();

    int rtpPort_ = 0;
    int rtpSocket_ = -1;
    int rtcpSocket_ = -1;
};
