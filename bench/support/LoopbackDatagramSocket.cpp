/*
 * Wraps a UDP socket on 127.0.0.1. The constructor binds to port 0 so the kernel picks a free
 * port, then reads that port back with getsockname into port_. sendTo always targets the loopback
 * address at the given port. receive passes on recv's result, which is -1 when nothing waits on a
 * non-blocking socket. drain loops on receive until that happens.
 */
#include "bench/support/LoopbackDatagramSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

}  // namespace

LoopbackDatagramSocket::LoopbackDatagramSocket(bool nonBlocking)
    : fd_(::socket(AF_INET, SOCK_DGRAM | (nonBlocking ? SOCK_NONBLOCK : 0), 0)) {
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

LoopbackDatagramSocket::~LoopbackDatagramSocket() {
    if (fd_ >= 0) ::close(fd_);
}

void LoopbackDatagramSocket::sendTo(int toPort, const std::uint8_t* data,
                                    std::size_t length) const {
    const sockaddr_in to = loopbackAddress(toPort);
    ::sendto(fd_, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

long LoopbackDatagramSocket::receive(std::uint8_t* buffer, std::size_t capacity) const {
    return static_cast<long>(::recv(fd_, buffer, capacity, 0));
}

void LoopbackDatagramSocket::drain() const {
    // A datagram longer than 2048 bytes is truncated by recv and its rest is lost, which a drain
    // does not mind.
    std::uint8_t buffer[2048];
    while (receive(buffer, sizeof buffer) > 0) {
    }
}
