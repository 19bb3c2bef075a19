#include "voip/signalling/core/UdpPortProbe.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kMaxPort = 65535;

// False when the port is taken; the probe's socket is closed again at once.
bool udp_port_free(int port) {
    // Binds the port once with no SO_REUSEADDR and closes the socket, so nothing stays bound after
    // the probe.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    ::close(fd);
    // Only EADDRINUSE or EACCES counts as taken; any other bind error counts as free.
    return bound || (error != EADDRINUSE && error != EACCES);
}

}  // namespace

bool core_udp_port_pair_free(int rtpPort) {
    // The upper bound keeps rtpPort+1 within 65535. For example, 65534 probes 65534 and 65535,
    // while 65535 gives false.
    if (rtpPort < 1 || rtpPort >= kMaxPort) return false;
    return udp_port_free(rtpPort) && udp_port_free(rtpPort + 1);
}
