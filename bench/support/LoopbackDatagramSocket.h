#pragma once

#include <cstddef>
#include <cstdint>

// A UDP socket bound to 127.0.0.1 on a port of the system's choosing: the far end of a call in
// the benches, so datagrams cost what the kernel's loopback costs and nothing leaves the host.
class LoopbackDatagramSocket {
public:
    explicit LoopbackDatagramSocket(bool nonBlocking = false);
    ~LoopbackDatagramSocket();
    LoopbackDatagramSocket(const LoopbackDatagramSocket&) = delete;
    LoopbackDatagramSocket& operator=(const LoopbackDatagramSocket&) = delete;

    int fd() const { return fd_; }
    int port() const { return port_; }
    void sendTo(int toPort, const std::uint8_t* data, std::size_t length) const;
    // Bytes of the next datagram, or -1 when none waits on a non-blocking socket.
    long receive(std::uint8_t* buffer, std::size_t capacity) const;
    // Reads and drops what waits (a non-blocking socket only).
    void drain() const;

private:
    int fd_ = -1;
    int port_ = 0;
};
