#pragma once
// Loopback port numbers for tests that start media or need a place where nobody answers.
namespace netphone::test {

// A socket bound to 127.0.0.1 at the port (0: any free one), or -1 when the port is taken.
int bindLoopback(int socketType, int port);
// The local port a bound socket has.
int boundPort(int fd);

// An even port above 1024 whose odd neighbour is free too (a call's RTP and RTCP), both
// bindable on 127.0.0.1 when asked; 0, with a test failure, when none is found.
int freeUdpPortPair();

// A loopback port that nobody listens on (SOCK_DGRAM or SOCK_STREAM): bound once to learn a
// free number, then closed, so another test's server may take it later; a port that must keep
// refusing connections is held instead (HeldLoopbackPort).
int closedLoopbackPort(int socketType);

// A port held on 127.0.0.1 until the end of the scope, as another program on the machine
// would hold it (port 0: any free one). Held without listening, a stream port refuses every
// connection, and no other program's server can take it meanwhile, as it could a closed one.
class HeldLoopbackPort {
public:
    HeldLoopbackPort(int socketType, int port);
    ~HeldLoopbackPort();
    HeldLoopbackPort(const HeldLoopbackPort&) = delete;
    HeldLoopbackPort& operator=(const HeldLoopbackPort&) = delete;
    bool held() const { return fd_ >= 0; }
    int port() const { return fd_ >= 0 ? boundPort(fd_) : 0; }

private:
    int fd_;
};

}  // namespace netphone::test
