/*
 * Binds the RTP port and the port above it as UDP sockets and keeps them in a move-only owner that
 * closes both. hold tells a port already in use apart from a machine that gives no socket at all:
 * only the first refuses the pair, and the second falls back to a pair without sockets. A move
 * hands the descriptors over and leaves -1 in the source, so only one object closes them.
 */
#include "voip/signalling/core/RtpPortPair.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

constexpr int kMaxPort = 65535;

enum class BindOutcome { Bound, Taken, NoSocket };

// A UDP socket bound on the port on every local IPv4 address, in fd; closed again unless bound.
BindOutcome bind_udp_port(int port, int& fd) {
    // SOCK_CLOEXEC keeps the descriptor out of programs the process starts.
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return BindOutcome::NoSocket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return BindOutcome::Bound;
    // errno is saved before close, which may change it.
    const int error = errno;
    ::close(fd);
    fd = -1;
    // EACCES, as for a privileged port, counts as taken, so the pair is refused rather than left
    // to the engine.
    return error == EADDRINUSE || error == EACCES ? BindOutcome::Taken : BindOutcome::NoSocket;
}

}  // namespace

std::optional<RtpPortPair> RtpPortPair::hold(int rtpPort) {
    // The port must leave room for RTCP: 65534 pairs with 65535, while 65535 itself is refused.
    if (rtpPort < 1 || rtpPort >= kMaxPort) return std::nullopt;
    int rtp = -1;
    int rtcp = -1;
    const BindOutcome rtpOutcome = bind_udp_port(rtpPort, rtp);
    // A taken RTP port leaves nothing open, because bind_udp_port already closed its socket.
    if (rtpOutcome == BindOutcome::Taken) return std::nullopt;
    const BindOutcome rtcpOutcome = bind_udp_port(rtpPort + 1, rtcp);
    // The pair is built before the RTCP check, so its destructor closes the RTP socket when a
    // taken RTCP port returns nullopt.
    RtpPortPair pair(rtpPort, rtp, rtcp);
    if (rtcpOutcome == BindOutcome::Taken) return std::nullopt;
    // When only one socket could be made, this pair's destructor closes it and a pair without
    // sockets is returned.
    if (!pair.held()) return RtpPortPair(rtpPort);  // the machine could not tell
    return pair;
}

RtpPortPair::~RtpPortPair() { close(); }

RtpPortPair::RtpPortPair(RtpPortPair&& other) noexcept
    : rtpPort_(other.rtpPort_),
      rtpSocket_(std::exchange(other.rtpSocket_, -1)),
      rtcpSocket_(std::exchange(other.rtcpSocket_, -1)) {}

RtpPortPair& RtpPortPair::operator=(RtpPortPair&& other) noexcept {
    // Without the self check, close() would shut the very descriptors about to be taken over.
    if (this != &other) {
        close();
        rtpPort_ = other.rtpPort_;
        rtpSocket_ = std::exchange(other.rtpSocket_, -1);
        rtcpSocket_ = std::exchange(other.rtcpSocket_, -1);
    }
    return *this;
}

void RtpPortPair::close() {
    // Each descriptor is set to -1 after closing, so a later close, such as the destructor's, does
    // nothing.
    for (int* fd : {&rtpSocket_, &rtcpSocket_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}
