#pragma once
// The stack's UDP socket: opening it (with random fallback ports), reading one datagram,
// sending wrapped SIP text and raw keep-alive bytes. Message-level work (parsing, the call
// flow, transactions) belongs to the engine.
#include <netdb.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "voip/signalling/ua/Trace.h"

namespace ua {

// A socket address with its length; length 0 means none.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    bool empty() const { return length == 0; }
    // Numeric host and port; false when it has none.
    bool numeric(std::string& host, int& port) const;
    bool sameHost(const SocketAddress& other) const;
    int port() const;
    // The same host and the same port.
    bool sameEndpoint(const SocketAddress& other) const {
        return sameHost(other) && port() == other.port();
    }
    // The same host at another port.
    SocketAddress withPort(int port) const;
};

// Resolves host and port (numeric first, then by name) into an address of the family
// (AF_UNSPEC: any). False when it cannot. A name's look-up may wait on the system resolver
// for seconds: the stack makes them on its resolver's thread only.
bool resolve_address(const std::string& host, int port, int family, SocketAddress& out);
// The same, telling why a name was not found: 0 when found, else the resolver's EAI_ code.
int look_up_address(const std::string& host, int port, int family, SocketAddress& out);
// The same for a numeric host only: never a look-up. False for a name.
bool numeric_address(const std::string& host, int port, int family, SocketAddress& out);
// Look-ups of names (not numeric addresses) resolve_address made in this process so far: each
// may wait on a resolver, so tests count them where none may happen.
std::uint64_t resolver_name_lookups();
// What resolve_address calls to look a name up: the system's getaddrinfo, unless replaced
// (tests stand a slow or dead resolver in its place; an empty function puts it back).
using NameLookUpFunction = std::function<int(const char* host, const char* service,
                                             const addrinfo* hints, addrinfo** results)>;
void set_name_lookup_function(NameLookUpFunction lookUp);

// Fallback listening port made of a random number: 1024 + (r AND 0xDFF).
int random_listen_port(std::uint32_t random);

class UdpTransport {
public:
    static constexpr int kDefaultPort = 5060;
    static constexpr int kRandomPortAttempts = 20;  // after the first attempt
    static constexpr int kDefaultDscp = 26;

    using RandomSource = std::function<std::uint32_t()>;

    UdpTransport(const Tracer& tracer, RandomSource random);
    ~UdpTransport();
    UdpTransport(const UdpTransport&) = delete;
    UdpTransport& operator=(const UdpTransport&) = delete;

    // Local interface address ("0.0.0.0" when empty, "::" for IPv6) and port (negative: the
    // default port, 0: any free port) used by open().
    void configure(const std::string& address, int port, int family);

    // Opens the listening socket: 0, or -1 when no port could be bound after the configured
    // one and 20 random ones.
    int open();
    void close();

    int socket() const { return socket_; }
    int family() const { return family_; }
    int boundPort() const { return boundPort_; }
    const std::string& portText() const { return portText_; }
    const std::string& localAddress() const { return address_; }
    // Number of bind attempts the last open() made (1 when the configured port was free).
    int openAttempts() const { return openAttempts_; }

    enum class ReadResult { Datagram, NoSocket, ReadError, Oversized };
    // Reads one datagram of at most kReceiveBufferSize bytes into buffer (grown to that size
    // plus one for a terminator when smaller, never shrunk), length set. A longer datagram
    // (possible over IPv6) is read off the socket and reported Oversized.
    ReadResult read(std::vector<std::uint8_t>& buffer, std::size_t& length, SocketAddress& from);

    // A datagram is waiting to be read (never waits).
    bool readable() const;

    // Wraps the SIP text and sends it in one datagram: 0, or -1 on failure.
    int sendWrapped(const std::string& text, const SocketAddress& to);
    // Sends bytes as they are; the number of bytes sent, or -1.
    long sendRaw(const std::uint8_t* bytes, std::size_t length, const SocketAddress& to);

private:
    bool bindOn(const std::string& address, int port);

    const Tracer& tracer_;
    RandomSource random_;
    std::string configuredAddress_;
    int configuredPort_ = kDefaultPort;
    int requestedFamily_ = AF_INET;
    int socket_ = -1;
    int family_ = AF_INET;
    int boundPort_ = 0;
    int openAttempts_ = 0;
    std::string address_;
    std::string portText_;
};

} // namespace ua
