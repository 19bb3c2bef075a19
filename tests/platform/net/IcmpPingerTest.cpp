// The Linux pinger against the loopback addresses: an unprivileged datagram socket where the
// ping group range allows one, else a raw socket (root). Skipped, with the reason, when the
// machine allows neither.
#include "platform/net/IcmpPinger.h"

#include "platform/foundation/RunLoop.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace std::chrono_literals;

namespace {

// Keeps the last start address, failure and send failure, each empty until reported, plus every
// answered sequence number in arrival order.
struct Recorder : platform::IcmpPingerDelegate {
    void pingerDidStart(const std::string& address) override { started = address; }
    void pingerDidReceiveResponse(std::uint16_t sequence) override { answered.push_back(sequence); }
    void pingerDidFail(const std::string& error) override { failure = error; }
    void pingerDidFailToSend(std::uint16_t, const std::string& error) override { sendFailure = error; }
    std::optional<std::string> started, failure, sendFailure;
    std::vector<std::uint16_t> answered;
};

// Scans the file line by line. rfind with position 0 is a prefix test, so a line counts only if it
// begins with the loopback pattern. An unreadable file gives false, and the IPv6 case is skipped.
bool hasIpv6Loopback() {
    std::ifstream addresses("/proc/net/if_inet6");
    std::string line;
    while (std::getline(addresses, line))
        if (line.rfind("00000000000000000000000000000001", 0) == 0) return true;
    return false;
}

class IcmpPingerTest : public ::testing::TestWithParam<std::pair<int, const char*>> {
protected:
    netphone::test::TestSandbox sandbox;
};

TEST_P(IcmpPingerTest, LoopbackAnswersEachEcho) {
    // Both skips come before a pinger is made. An IPv6 case needs the loopback address, and
    // availableSocket reports SocketKind::None with its reason when neither socket kind can be
    // opened.
    const auto [family, host] = GetParam();
    if (family == AF_INET6 && !hasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback address on this machine";
    std::string reason;
    if (platform::LinuxIcmpPinger::availableSocket(family, &reason) == platform::LinuxIcmpPinger::SocketKind::None)
        GTEST_SKIP() << reason;

    auto& loop = platform::RunLoop::main();
    Recorder recorder;
    platform::LinuxIcmpPinger pinger(host, loop, recorder);
    pinger.start();
    EXPECT_FALSE(recorder.started) << "reports come from the loop, never from inside start()";
    ASSERT_TRUE(loop.runUntil([&] { return recorder.started || recorder.failure; }, 10s));
    ASSERT_FALSE(recorder.failure) << *recorder.failure;
    EXPECT_EQ(*recorder.started, host);
    // Echoes go out one at a time with sequences 0, 1 and 2. Each waits until the answers
    // outnumber its sequence (sequence 1 waits for a second answer), and the last answer must
    // carry that sequence.
    for (std::uint16_t sequence = 0; sequence < 3; ++sequence) {
        pinger.sendPing();
        ASSERT_TRUE(loop.runUntil([&] { return recorder.answered.size() > sequence || recorder.sendFailure; }, 10s))
            << "echo " << sequence << " unanswered";
        ASSERT_FALSE(recorder.sendFailure) << *recorder.sendFailure;
        EXPECT_EQ(recorder.answered.back(), sequence);
    }
}

// The name generator gives each instance an Ipv4 or Ipv6 suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(Loopback, IcmpPingerTest,
                         ::testing::Values(std::make_pair(AF_INET, "127.0.0.1"),
                                           std::make_pair(AF_INET6, "::1")),
                         [](const auto& info) {
                             return std::string(info.param.first == AF_INET ? "Ipv4" : "Ipv6");
                         });

// With the installed maker, make() returns a scripted fake whose host resolves to the scripted
// address and answers 30 ms later on the sandbox clock. Running pending work alone answers nothing
// until that clock is advanced. Destroying the pinger counts as one ended pinger, and clearing the
// maker keeps the fake out of later tests.
TEST(IcmpPingerMaker, InstalledMakerBuildsThePingers) {
    netphone::test::TestSandbox sandbox{true};
    auto script = std::make_shared<platform::FakeIcmpPinger::Script>();
    platform::FakeIcmpPinger::HostScript hostScript;
    hostScript.address = "192.0.2.7";
    hostScript.answerAfter = 30ms;
    script->set("fake.test", hostScript);
    platform::IcmpPinger::setMaker(platform::FakeIcmpPinger::Script::makerFor(script));
    auto& loop = platform::RunLoop::main();
    Recorder recorder;
    auto pinger = platform::IcmpPinger::make("fake.test", loop, recorder);
    pinger->start();
    loop.runPending();
    EXPECT_EQ(recorder.started, "192.0.2.7");
    pinger->sendPing();
    loop.runPending();
    EXPECT_TRUE(recorder.answered.empty());
    sandbox.clock()->advance(30ms);
    loop.runPending();
    EXPECT_EQ(recorder.answered, std::vector<std::uint16_t>{0});
    EXPECT_EQ(script->echoesSent("fake.test"), 1);
    EXPECT_EQ(script->pingersEnded("fake.test"), 0);
    pinger.reset();
    EXPECT_EQ(script->pingersEnded("fake.test"), 1);
    platform::IcmpPinger::setMaker(nullptr);
}

}  // namespace
