#include "tests/support/LoopbackPorts.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace netphone::test {
namespace {

// Free only if a fresh bind succeeds; the socket closes at once, so the answer may be stale by the
// time it is used.
bool udpPortFree(int port) {
    const int fd = bindLoopback(SOCK_DGRAM, port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

int bindLoopback(int socketType, int port) {
    const int fd = ::socket(AF_INET, socketType, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

HeldLoopbackPort::HeldLoopbackPort(int socketType, int port) : fd_(bindLoopback(socketType, port)) {}

HeldLoopbackPort::~HeldLoopbackPort() {
    if (fd_ >= 0) ::close(fd_);
}

int boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

int freeUdpPortPair() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Clearing the low bit gives the even RTP port, e.g. 50001 becomes 50000, then checked
        // together with 50001 for RTCP.
        const int even = closedLoopbackPort(SOCK_DGRAM) & ~1;
        if (even > 1024 && udpPortFree(even) && udpPortFree(even + 1)) return even;
    }
    ADD_FAILURE() << "no free UDP port pair on 127.0.0.1";
    return 0;
}

int closedLoopbackPort(int socketType) {
    const int fd = bindLoopback(socketType, 0);
    if (fd < 0) return 0;
    const int port = boundPort(fd);
    ::close(fd);
    return port;
}

}  // namespace netphone::test
