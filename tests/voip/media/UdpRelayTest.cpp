/*
 * Tests UdpRelay, which joins side A and side B, each with an RTP and an RTCP port, and forwards
 * datagrams both ways while it may drop or delay them per direction. Loopback Endpoints act as the
 * sides. pass() sends numbered packets followed by an "end" marker and collects what arrives, so
 * loss and order compare as plain lists. The relay's own thread updates the forwarded and dropped
 * counters, so tests that read them right after a send poll with waitUntil.
 */
#include "tests/support/UdpRelay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace netphone::test {
namespace {

using Direction = UdpRelay::Direction;
using Side = UdpRelay::Side;
using namespace std::chrono_literals;

// One UDP socket on 127.0.0.1 at a free port.
class Endpoint {
public:
    // Port 0 lets the kernel choose, and getsockname reads back the port that was bound.
    Endpoint() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr = at(0);
        socklen_t len = sizeof addr;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~Endpoint() { ::close(fd_); }
    int port() const { return port_; }

    // Sends to the loopback address at the given port and ignores the result.
    void sendTo(int port, const std::string& text) const {
        const sockaddr_in to = at(port);
        ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
    }

    struct Datagram {
        std::string text;
        // fromPort is the sender's port, which the tests use to show that packets come from the
        // relay's own port.
        int fromPort = 0;
    };
    // The next datagram, or nothing within the wait.
    std::optional<Datagram> receive(std::chrono::milliseconds wait = 2000ms) const {
        pollfd pfd{fd_, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(wait.count())) != 1) return std::nullopt;
        char buffer[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // A failed recvfrom is reported the same way as a timeout.
        if (n < 0) return std::nullopt;
        return Datagram{std::string(buffer, static_cast<std::size_t>(n)), ntohs(from.sin_port)};
    }

private:
    static sockaddr_in at(int port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        return addr;
    }
    int fd_ = -1;
    int port_ = 0;
};

// Polls a condition the relay's thread will make true; false when it did not within 2 s.
template <typename Condition>
bool waitUntil(Condition condition) {
    // The condition is polled every millisecond against a fixed deadline of 2 s from the first
    // call.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Two endpoints with an RTP and an RTCP socket each, joined through a relay.
class UdpRelayTest : public ::testing::Test {
protected:
    // The endpoints are declared before the relay, so they are built first and their ports exist
    // when the relay is constructed. The relay is also destroyed first.
    UdpRelayTest() : relay({aRtp.port(), aRtcp.port()}, {bRtp.port(), bRtcp.port()}) {}

    // Sends count numbered packets and returns the numbers that arrived, in arrival order.
    std::vector<int> pass(const Endpoint& from, int toPort, const Endpoint& to, int count) {
        for (int i = 0; i < count; ++i) from.sendTo(toPort, std::to_string(i));
        // A marker after the burst shows when everything that will come has come.
        from.sendTo(toPort, "end");
        std::vector<int> arrived;
        // The loop ends at the marker or after a 2 s receive timeout. The timeout counts as a
        // failure.
        while (auto datagram = to.receive()) {
            if (datagram->text == "end") return arrived;
            arrived.push_back(std::stoi(datagram->text));
        }
        ADD_FAILURE() << "the end marker never arrived";
        return arrived;
    }

    Endpoint aRtp, aRtcp, bRtp, bRtcp;
    UdpRelay relay;
};

TEST_F(UdpRelayTest, ForwardsRtpAndRtcpBothWaysAndEachSideSeesTheRelayAsItsPeer) {
    const UdpRelay::Ports facingA = relay.ports(Side::A);
    const UdpRelay::Ports facingB = relay.ports(Side::B);
    // The relay's RTCP port is always the port after its RTP port, on both sides.
    EXPECT_EQ(facingA.rtcp, facingA.rtp + 1);
    EXPECT_EQ(facingB.rtcp, facingB.rtp + 1);

    const struct {
        const char* text;
        const Endpoint& from;
        int toPort;
        const Endpoint& to;
        int seenFromPort;  // the relay's own port facing the receiver
    } legs[] = {
        {"rtp a->b", aRtp, facingA.rtp, bRtp, facingB.rtp},
        {"rtcp a->b", aRtcp, facingA.rtcp, bRtcp, facingB.rtcp},
        {"rtp b->a", bRtp, facingB.rtp, aRtp, facingA.rtp},
        {"rtcp b->a", bRtcp, facingB.rtcp, aRtcp, facingA.rtcp},
    };
    for (const auto& leg : legs) {
        SCOPED_TRACE(leg.text);
        leg.from.sendTo(leg.toPort, leg.text);
        const auto got = leg.to.receive();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->text, leg.text);
        EXPECT_EQ(got->fromPort, leg.seenFromPort);
    }

    // RTP and RTCP are counted together: two legs each way give 2.
    EXPECT_EQ(relay.forwarded(Direction::AtoB), 2u);
    EXPECT_EQ(relay.forwarded(Direction::BtoA), 2u);
    EXPECT_EQ(relay.dropped(Direction::AtoB), 0u);
}

TEST_F(UdpRelayTest, DropsEveryTenthPacketOfOneDirectionOnly) {
    relay.setDropEvery(Direction::AtoB, 10);
    const std::vector<int> atB = pass(aRtp, relay.ports(Side::A).rtp, bRtp, 50);
    std::vector<int> expected;
    // The 10th, 20th and so on are dropped, which are packets 9, 19, 29, 39 and 49. That makes
    // five lost out of 50.
    for (int i = 0; i < 50; ++i)
        if ((i + 1) % 10 != 0) expected.push_back(i);
    EXPECT_EQ(atB, expected);
    EXPECT_EQ(relay.dropped(Direction::AtoB), 5u);

    // The B-to-A direction has no rule, so all 50 pass.
    const std::vector<int> atA = pass(bRtp, relay.ports(Side::B).rtp, aRtp, 50);
    EXPECT_EQ(atA.size(), 50u);
    EXPECT_EQ(relay.dropped(Direction::BtoA), 0u);
}

TEST_F(UdpRelayTest, DropRuleSeesThePacketNumbersAndRtcpPassesUnlessAsked) {
    // A burst: packets 3, 4 and 5 are lost.
    relay.setDropRule(Direction::BtoA,
                      [](std::uint64_t index) { return index >= 3 && index <= 5; });
    // The rule sees zero-based packet indices, so packets 3, 4 and 5 vanish and the rest keep
    // their order.
    EXPECT_EQ(pass(bRtp, relay.ports(Side::B).rtp, aRtp, 8), (std::vector<int>{0, 1, 2, 6, 7}));

    // The rule now drops every RTP packet, yet RTCP still passes.
    relay.setDropRule(Direction::BtoA, [](std::uint64_t) { return true; });
    bRtcp.sendTo(relay.ports(Side::B).rtcp, "report");
    auto got = aRtcp.receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->text, "report");

    relay.setDropRtcp(true);
    bRtcp.sendTo(relay.ports(Side::B).rtcp, "report");
    // Once setDropRtcp(true) is set, RTCP is lost too. A short 200 ms wait is enough to conclude
    // that.
    EXPECT_FALSE(aRtcp.receive(200ms));

    // Setting drop-every to 0 replaces the drop-everything rule, so RTP flows again.
    relay.setDropEvery(Direction::BtoA, 0);  // back to no loss
    EXPECT_EQ(pass(bRtp, relay.ports(Side::B).rtp, aRtp, 3), (std::vector<int>{0, 1, 2}));
}

TEST_F(UdpRelayTest, DelaysOneDirectionAndKeepsItsOrder) {
    relay.setDelay(Direction::AtoB, 150ms);
    const auto sent = std::chrono::steady_clock::now();
    const std::vector<int> atB = pass(aRtp, relay.ports(Side::A).rtp, bRtp, 20);
    const auto firstWaited = std::chrono::steady_clock::now() - sent;
    // The marker arrives only after the 150 ms hold, which bounds the whole pass from below.
    EXPECT_GE(firstWaited, 150ms);
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(atB, expected);

    // The other way is not held: a packet sent after a held one overtakes it.
    relay.setDelay(Direction::AtoB, 1000ms);
    aRtp.sendTo(relay.ports(Side::A).rtp, "slow");
    bRtp.sendTo(relay.ports(Side::B).rtp, "fast");
    auto fast = aRtp.receive();
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->text, "fast");
    auto slow = bRtp.receive();
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->text, "slow");
    // At least 150 ms for the first pass plus 1000 ms for the held packet gives 1150 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 1150ms);
}

TEST(UdpRelayLateSideTest, PacketsTowardsAnUnknownSideAreLostUntilItIsSet) {
    Endpoint aRtp, aRtcp, bRtp, bRtcp;
    // B has no ports yet, so A's packets have nowhere to go.
    UdpRelay relay({aRtp.port(), aRtcp.port()}, {});
    aRtp.sendTo(relay.ports(Side::A).rtp, "early");
    // The early packet is counted as dropped by the relay's thread, hence the polling.
    ASSERT_TRUE(waitUntil([&] { return relay.dropped(Direction::AtoB) == 1; }));
    relay.setPeer(Side::B, {bRtp.port(), bRtcp.port()});
    aRtp.sendTo(relay.ports(Side::A).rtp, "late");
    auto got = bRtp.receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->text, "late");
    // The drop count stays at 1, so the late packet was forwarded rather than dropped.
    EXPECT_EQ(relay.dropped(Direction::AtoB), 1u);
}

TEST(UdpRelayLifetimeTest, StopsPromptlyWithPacketsStillHeld) {
    Endpoint aRtp, aRtcp, bRtp, bRtcp;
    {
        UdpRelay relay({aRtp.port(), aRtcp.port()}, {bRtp.port(), bRtcp.port()});
        // A 60 s hold keeps the packet in the relay for far longer than the test runs.
        relay.setDelay(Direction::AtoB, 60s);
        aRtp.sendTo(relay.ports(Side::A).rtp, "held");
        // forwarded counts the packet as soon as it is accepted, even while it is still held.
        ASSERT_TRUE(waitUntil([&] { return relay.forwarded(Direction::AtoB) == 1; }));
    }
    // Once the relay is gone, the held packet never reaches B.
    EXPECT_FALSE(bRtp.receive(100ms));
}

}  // namespace
}  // namespace netphone::test
