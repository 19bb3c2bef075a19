// The stack's UDP socket after a read error: it is replaced by a fresh socket on the same
// port, and datagrams keep arriving there.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/LoopbackPorts.h"
#include "voip/signalling/ua/Trace.h"
#include "voip/signalling/ua/UdpTransport.h"

namespace {

bool recverr_on(int fd) {
    int on = 0;
    socklen_t length = sizeof on;
    ::getsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, &length);
    return on != 0;
}

bool wait_for(int fd, short events) {
    pollfd ready{fd, events, 0};
    return ::poll(&ready, 1, 5000) > 0 && (ready.revents & events) != 0;
}

}  // namespace

TEST(UdpTransport, ReadErrorReopensTheSocketOnTheSamePort) {
    ua::Tracer tracer;
    std::vector<std::string> lines;
    tracer.setSink([&](int, const std::string& line) { lines.emplace_back(line); });
    ua::UdpTransport transport(tracer, [] { return 7u; });
    transport.configure("127.0.0.1", 0, AF_INET);
    ASSERT_EQ(transport.open(), 0);
    const int port = transport.boundPort();
    ASSERT_GT(port, 0);

    // Ask the kernel to report ICMP errors on this socket, then send to a closed port: the
    // port-unreachable answer puts the socket in error and the next read fails.
    const int on = 1;
    ASSERT_EQ(::setsockopt(transport.socket(), IPPROTO_IP, IP_RECVERR, &on, sizeof on), 0);
    ua::SocketAddress nowhere;
    const int closedPort = netphone::test::closedLoopbackPort(SOCK_DGRAM);
    ASSERT_TRUE(ua::resolve_address("127.0.0.1", closedPort, AF_INET, nowhere));
    const std::uint8_t byte = 0x55;
    ASSERT_EQ(transport.sendRaw(&byte, 1, nowhere), 1);
    ASSERT_TRUE(wait_for(transport.socket(), POLLERR));

    std::vector<std::uint8_t> buffer;
    std::size_t length = 0;
    ua::SocketAddress from;
    EXPECT_EQ(transport.read(buffer, length, from), ua::UdpTransport::ReadResult::ReadError);
    bool traced = false;
    for (const std::string& line : lines) traced |= line.find("Could not read socket") == 0;
    EXPECT_TRUE(traced);

    // A fresh socket (without the option set on the old one) on the same port.
    ASSERT_GE(transport.socket(), 0);
    EXPECT_FALSE(recverr_on(transport.socket()));
    EXPECT_EQ(transport.boundPort(), port);

    // And it receives.
    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    ua::SocketAddress to;
    ASSERT_TRUE(ua::resolve_address("127.0.0.1", port, AF_INET, to));
    const char text[] = "hello";
    ASSERT_EQ(::sendto(sender, text, 5, 0, to.get(), to.length), 5);
    ::close(sender);
    ASSERT_TRUE(wait_for(transport.socket(), POLLIN));
    ASSERT_EQ(transport.read(buffer, length, from), ua::UdpTransport::ReadResult::Datagram);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(length)), "hello");
}

// Every datagram that fits the largest IPv4 payload is read whole into one buffer kept
// across reads; a longer one (IPv6 carries up to 65,527 bytes) is taken off the socket and
// reported, and the next datagram still arrives.
TEST(UdpTransport, ReadsUpToTheLargestIPv4DatagramAndReportsLongerOnes) {
    ua::Tracer tracer;
    std::vector<std::string> lines;
    tracer.setSink([&](int, const std::string& line) { lines.push_back(line); });
    ua::UdpTransport transport(tracer, [] { return 0u; });
    transport.configure("::1", 0, AF_INET6);
    if (transport.open() != 0) GTEST_SKIP() << "no IPv6 loopback here";

    const int sender = ::socket(AF_INET6, SOCK_DGRAM, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_addr = in6addr_loopback;
    to.sin6_port = htons(static_cast<std::uint16_t>(transport.boundPort()));

    std::vector<std::uint8_t> buffer;
    const std::uint8_t* kept = nullptr;
    const struct {
        std::size_t size;
        ua::UdpTransport::ReadResult result;
    } datagrams[] = {
        {65507, ua::UdpTransport::ReadResult::Datagram},
        {65508, ua::UdpTransport::ReadResult::Oversized},
        {65527, ua::UdpTransport::ReadResult::Oversized},
        {6, ua::UdpTransport::ReadResult::Datagram},
    };
    for (const auto& d : datagrams) {
        SCOPED_TRACE(d.size);
        const std::vector<std::uint8_t> bytes(d.size, 'S');
        ASSERT_EQ(::sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                           sizeof to),
                  static_cast<ssize_t>(d.size));
        ASSERT_TRUE(wait_for(transport.socket(), POLLIN));
        std::size_t length = 99;
        ua::SocketAddress from;
        EXPECT_EQ(transport.read(buffer, length, from), d.result);
        if (d.result == ua::UdpTransport::ReadResult::Datagram) {
            EXPECT_EQ(length, d.size);
            EXPECT_EQ(buffer[d.size - 1], 'S');
        } else {
            EXPECT_EQ(length, 0u);
        }
        if (kept == nullptr) kept = buffer.data();
        EXPECT_EQ(buffer.data(), kept) << "the buffer is allocated once";
    }
    ::close(sender);
    std::size_t reported = 0;
    for (const std::string& line : lines)
        reported += line.find("longer than 65507") != std::string::npos;
    EXPECT_EQ(reported, 2u);
}

// The resolver counts the look-ups of names, which may wait on the network; an address given
// as numbers costs none. Tests that assert no look-up happened rely on the count.
namespace {

struct LookUpCase {
    const char* name;
    const char* host;
    int family;
    std::uint64_t lookUps;
};

void PrintTo(const LookUpCase& row, std::ostream* os) { *os << row.name; }

class ResolverLookUpCountTest : public ::testing::TestWithParam<LookUpCase> {};

TEST_P(ResolverLookUpCountTest, OnlyANameCountsALookUp) {
    const LookUpCase& row = GetParam();
    const std::uint64_t before = ua::resolver_name_lookups();
    ua::SocketAddress address;
    ASSERT_TRUE(ua::resolve_address(row.host, 5060, row.family, address));
    EXPECT_EQ(ua::resolver_name_lookups() - before, row.lookUps);
    EXPECT_EQ(address.port(), 5060);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ResolverLookUpCountTest,
                         ::testing::Values(LookUpCase{"IPv4Address", "127.0.0.1", AF_INET, 0},
                                           LookUpCase{"IPv6Address", "::1", AF_UNSPEC, 0},
                                           LookUpCase{"HostName", "localhost", AF_INET, 1}),
                         [](const ::testing::TestParamInfo<LookUpCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
