/*
 * Exercises SardoEngine against the process-wide Conductor it drives: what each operation returns
 * without a Conductor, how StartAudio checks its block, the Init, StartAudio, StopAudio and
 * Terminate lifecycle and the states it passes through, codec queries, version and configuration
 * round trips, and the event callback table. Each test resets both Conductor and SardoEngine and
 * installs an audio device maker, so every Conductor made during the test gets a paced
 * NullAudioDevice. A loopback UDP socket stands in for the call's remote end. Events that reach
 * callbacks collect in a mutex-guarded global vector, which the fixture clears before each test.
 */
#include "voip/media/SardoEngine.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/voice/AudioDeviceFactory.h"
#include "platform/voice/NullAudioDevice.h"
#include "platform/voice/VoEBase.h"
#include "platform/voice/VoiceEngine.h"
#include "tests/support/LoopbackPorts.h"
#include "voip/media/Conductor.h"

namespace qx_media_engine {
namespace {

using namespace std::chrono_literals;
using netphone::test::freeUdpPortPair;

// A UDP socket on 127.0.0.1 at a free port: the remote end of a call's media.
class UdpSocket {
public:
    // Port 0 lets the kernel choose the port, and getsockname reads back the one actually bound.
    // bound_ records whether bind succeeded, which lets a test probe whether a fixed port is free.
    explicit UdpSocket(int port = 0) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        socklen_t len = sizeof addr;
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~UdpSocket() { ::close(fd_); }
    bool bound() const { return bound_; }
    int port() const { return port_; }
    // Waits up to wait for one datagram and reads it, throwing the payload away. It returns false
    // on timeout or when recv fails, so callers learn only that something arrived.
    bool receive(std::chrono::milliseconds wait) const {
        pollfd pfd{fd_, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(wait.count())) != 1) return false;
        char buffer[2048];
        return ::recv(fd_, buffer, sizeof buffer, 0) >= 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    bool bound_ = false;
};

// Copies at most one byte less than the field, so the copy itself never writes the field's last
// byte. Every field not set here, such as direction, keeps its default.
AudioStartParams startBlock(int payloadType, const char* remoteIp, int remotePort, int localPort) {
    AudioStartParams params;
    params.payloadType = payloadType;
    std::strncpy(params.remoteIp, remoteIp, sizeof params.remoteIp - 1);
    params.remotePort = remotePort;
    params.localPort = localPort;
    return params;
}

// Events reaching the registered callbacks: which slot's callback saw which event.
struct Seen {
    int slot;
    int type;
    int code;
    std::string text;
    // Defaulted equality compares all four fields, so whole vectors of Seen can be compared with
    // EXPECT_EQ.
    bool operator==(const Seen&) const = default;
};
std::mutex g_seenMutex;
std::vector<Seen> g_seen;

// Each Slot gives a distinct function pointer, so the table can hold many different callbacks and
// each recorded event shows which slot got it. For type 6 the data is not read and the text is
// stored empty. For every other type the data is taken as a C string.
template <int Slot>
void recordingCallback(int type, int code, const void* data) {
    std::lock_guard lock(g_seenMutex);
    g_seen.push_back({Slot, type, code, type == 6 ? "" : static_cast<const char*>(data)});
}

// Returns a copy taken under the lock, so a test compares a snapshot while callbacks may still be
// appending.
std::vector<Seen> seen() {
    std::lock_guard lock(g_seenMutex);
    return g_seen;
}

class SardoEngineTest : public ::testing::Test {
protected:
    // The singletons are reset before the maker is installed, so no Conductor survives from an
    // earlier test with another device.
    SardoEngineTest() {
        Conductor::ResetForTests();
        SardoEngine::ResetForTests();
        {
            std::lock_guard lock(g_seenMutex);
            g_seen.clear();
        }
        useDevice({});
    }
    // The engine is destroyed before the singletons are reset. Its destructor drops a Conductor
    // reference (see EachInitTakesAReference), which has to happen while that Conductor still
    // exists.
    ~SardoEngineTest() override {
        engine.reset();
        Conductor::ResetForTests();
        SardoEngine::ResetForTests();
        voice::AudioDeviceFactory::setMaker(nullptr);
    }

    // The kit of every Conductor made from now on gets a paced null device with these faults.
    static void useDevice(voice::DeviceFailures failures) {
        // failures is captured by value, so a later useDevice call affects only Conductors made
        // after it.
        voice::AudioDeviceFactory::setMaker([failures] {
            return std::make_unique<voice::NullAudioDevice>(voice::Pacing::Paced, failures);
        });
    }

    std::unique_ptr<SardoEngine> engine = std::make_unique<SardoEngine>();
};

// Without a Conductor, the operations that need one return -1. Terminate, StopAudio, the video
// calls, Reserved and RegisterEventCallback return 0, and IsAudioRunning returns 0 for not
// running.
TEST_F(SardoEngineTest, WithoutAConductorEachOperationGivesItsOwnResult) {
    engine->SetState(MediaEngineStateStopped);  // so StartAudio does not try Init first
    int packetMode = 0;
    VQEConfig vqe;
    RtpConfig rtp;
    int payloadTypes[4] = {};
    VideoStartParams video;
    const AudioStartParams call = startBlock(18, "127.0.0.1", 40000, 0);
    struct Row {
        const char* operation;
        std::function<int()> run;
        int expected;
    };
    const Row rows[] = {
        {"Terminate", [&] { return engine->Terminate(); }, 0},
        {"StartAudio", [&] { return engine->StartAudio(&call); }, -1},
        {"StopAudio", [&] { return engine->StopAudio(); }, 0},
        {"StartVideo", [&] { return engine->StartVideo(&video); }, 0},
        {"StopVideo", [&] { return engine->StopVideo(); }, 0},
        {"IsAudioRunning", [&] { return engine->IsAudioRunning(); }, 0},
        {"SendDtmf", [&] { return engine->SendDtmf('1'); }, -1},
        {"SetMute", [&] { return engine->SetMute(true); }, -1},
        {"SetHandsfree", [&] { return engine->SetHandsfree(true); }, -1},
        {"SetTraceFilter", [&] { return engine->SetTraceFilter(0xffff); }, -1},
        {"IsCodecSupported by name", [&] { return engine->IsCodecSupported("SILK", false); }, -1},
        {"IsCodecSupported by type", [&] { return engine->IsCodecSupported("18", true); }, -1},
        {"GetPayloadTypes", [&] { return engine->GetPayloadTypes(payloadTypes, 4); }, -1},
        {"SetTraceFile", [&] { return engine->SetTraceFile("/dev/null"); }, -1},
        {"GetConfig", [&] { return engine->GetConfig(&packetMode, nullptr, &vqe, &rtp); }, -1},
        {"SetConfig", [&] { return engine->SetConfig(&packetMode, nullptr, &vqe, &rtp); }, -1},
        {"SetAudioDevices", [&] { return engine->SetAudioDevices(0, 0); }, -1},
        {"SetSpeakerVolume", [&] { return engine->SetSpeakerVolume(100); }, -1},
        {"SetMicVolume", [&] { return engine->SetMicVolume(100); }, -1},
        {"Reserved", [&] { return engine->Reserved(); }, 0},
        {"SetAudioDirection", [&] { return engine->SetAudioDirection(MediaDirectionInactive); },
         -1},
        {"RegisterEventCallback",
         [&] { return engine->RegisterEventCallback(&recordingCallback<0>); }, 0},
    };
    // The operation's name is streamed into the failure message, so a failing row names itself.
    for (const Row& row : rows) EXPECT_EQ(row.run(), row.expected) << row.operation;

    char version[kMediaEngineVersionSize];
    // GetVersion works without a Conductor.
    EXPECT_EQ(engine->GetVersion(version, sizeof version), 0);
    EXPECT_STREQ(version, "k_v2.0.0");
    // The state forced at the start survives every row, so none of the operations changed it.
    EXPECT_EQ(engine->GetState(), MediaEngineStateStopped);
    // None of them made a Conductor.
    EXPECT_EQ(Conductor::Release(), 0);
}

TEST_F(SardoEngineTest, StartAudioWithoutAConductorTriesInitAndFailsWhenTheKitCannotComeUp) {
    // Only the device's init fault is set, so the kit cannot come up and Init fails.
    useDevice({.init = true});
    const AudioStartParams call = startBlock(18, "127.0.0.1", 40000, freeUdpPortPair());
    // From state None, StartAudio calls Init first. Init fails here, so the start returns -1 and
    // the state stays None.
    EXPECT_EQ(engine->StartAudio(&call), -1);
    EXPECT_EQ(engine->GetState(), MediaEngineStateNone);
    EXPECT_EQ(engine->IsAudioRunning(), 0);
    EXPECT_EQ(engine->Init(), -1);

    // Once the kit can come up, the next start makes the Conductor and the call.
    useDevice({});
    // The device maker is fault-free again, and this socket gives the start a real remote port.
    UdpSocket remote;
    const AudioStartParams again = startBlock(18, "127.0.0.1", remote.port(), freeUdpPortPair());
    EXPECT_EQ(engine->StartAudio(&again), 0);
    EXPECT_EQ(engine->GetState(), MediaEngineStateInCall);
}

TEST_F(SardoEngineTest, StartAudioRefusesABadBlockBeforeAnythingElse) {
    AudioStartParams unterminated = startBlock(18, "127.0.0.1", 40000, 0);
    // memset fills every byte, including the last, so remoteIp holds no terminator within the
    // field.
    std::memset(unterminated.remoteIp, '1', sizeof unterminated.remoteIp);
    AudioStartParams noDirection = startBlock(18, "127.0.0.1", 40000, 0);
    // 4 is a direction value the checks reject.
    noDirection.direction = static_cast<MediaDirection>(4);
    const AudioStartParams blocks[] = {
        startBlock(18, "", 40000, 0),
        startBlock(18, "example.com", 40000, 0),
        startBlock(18, "127.0.0.1.5", 40000, 0),
        startBlock(18, "127.0.0.1:40000", 40000, 0),
        startBlock(18, " 127.0.0.1", 40000, 0),
        startBlock(18, "fe80::1%eth0", 40000, 0),
        startBlock(18, "127.0.0.1", 0, 0),
        startBlock(18, "127.0.0.1", 65536, 0),
        startBlock(18, "127.0.0.1", 40000, -1),
        startBlock(18, "127.0.0.1", 40000, 70000),
        unterminated,
        noDirection,
    };
    // Every block below is refused: a null block, IP texts that are no plain IPv4 or IPv6 address,
    // remote ports 0 and 65536, local ports -1 and 70000, an unterminated IP and a bad direction.
    // A local port of 0 is not among them (see LocalPortZeroBindsTheDefaultPort).
    EXPECT_EQ(engine->StartAudio(nullptr), -1);
    for (const AudioStartParams& block : blocks) {
        // The message uses strnlen bounded by the field size, because the unterminated block has
        // no NUL to stop at.
        EXPECT_EQ(engine->StartAudio(&block), -1)
            << std::string(block.remoteIp, strnlen(block.remoteIp, sizeof block.remoteIp)) << " "
            << block.remotePort << " " << block.localPort;
    }
    // Refused before Init: no Conductor was made.
    EXPECT_EQ(engine->GetState(), MediaEngineStateNone);
}

TEST_F(SardoEngineTest, StartAudioPassesIpv4AndIpv6RemotesToTheConductor) {
    UdpSocket remote;
    const AudioStartParams v4 = startBlock(18, "127.0.0.1", remote.port(), freeUdpPortPair());
    ASSERT_EQ(engine->StartAudio(&v4), 0);
    // This checks that RTP was really sent to the IPv4 remote, not just that the start returned 0.
    EXPECT_TRUE(remote.receive(3000ms)) << "no RTP reached the remote end";
    // Terminate after the implicit Init drops the state to None, so the IPv6 start must make a new
    // Conductor.
    EXPECT_EQ(engine->Terminate(), 0);
    ASSERT_EQ(engine->GetState(), MediaEngineStateNone);

    // Whether the machine can send to it is the kit's matter; the address passes the check,
    // so the start goes as far as making the Conductor.
    const AudioStartParams v6 = startBlock(18, "::1", 40000, freeUdpPortPair());
    // The return value is ignored on purpose, since sending to ::1 depends on the machine. Only
    // the state is checked.
    engine->StartAudio(&v6);
    EXPECT_NE(engine->GetState(), MediaEngineStateNone);
}

TEST_F(SardoEngineTest, ACallRunsBetweenStartAudioAndStopAudio) {
    EXPECT_EQ(engine->GetState(), MediaEngineStateNone);
    // Init alone leaves the engine Ready, with no call running.
    ASSERT_EQ(engine->Init(), 0);
    EXPECT_EQ(engine->GetState(), MediaEngineStateReady);
    EXPECT_EQ(engine->IsAudioRunning(), 0);
    // DTMF needs a running call.
    EXPECT_EQ(engine->SendDtmf('5'), -1);  // no call

    UdpSocket remote;
    const AudioStartParams call = startBlock(105, "127.0.0.1", remote.port(), freeUdpPortPair());
    ASSERT_EQ(engine->StartAudio(&call), 0);
    EXPECT_EQ(engine->GetState(), MediaEngineStateInCall);
    EXPECT_EQ(engine->IsAudioRunning(), 1);
    // Waiting for a datagram proves media is flowing before the in-call operations below are
    // tried.
    EXPECT_TRUE(remote.receive(3000ms));
    EXPECT_EQ(engine->SendDtmf('5'), 0);
    // 'e' is refused even during a call, while '5' was accepted.
    EXPECT_EQ(engine->SendDtmf('e'), -1);
    EXPECT_EQ(engine->SetMute(true), 0);
    EXPECT_EQ(engine->SetMute(false), 0);
    EXPECT_EQ(engine->SetAudioDirection(MediaDirectionInactive), 0);
    EXPECT_EQ(engine->SetAudioDirection(MediaDirectionSendRecv), 0);

    // A second start while the call runs changes nothing.
    const AudioStartParams other = startBlock(18, "127.0.0.1", remote.port(), freeUdpPortPair());
    // The second start returns 0 but keeps the running call. Its different payload type and port
    // are not used.
    EXPECT_EQ(engine->StartAudio(&other), 0);
    EXPECT_EQ(engine->IsAudioRunning(), 1);

    EXPECT_EQ(engine->StopAudio(), 0);
    // StopAudio leaves the state Stopped, not Ready.
    EXPECT_EQ(engine->GetState(), MediaEngineStateStopped);
    EXPECT_EQ(engine->IsAudioRunning(), 0);
}

TEST_F(SardoEngineTest, StartAudioWithAnUnknownPayloadTypeFails) {
    ASSERT_EQ(engine->Init(), 0);
    const AudioStartParams call = startBlock(77, "127.0.0.1", 40000, freeUdpPortPair());
    // Payload type 77 is not in the kit's table, so the start fails and the state stays Ready
    // instead of InCall.
    EXPECT_EQ(engine->StartAudio(&call), -1);
    EXPECT_EQ(engine->IsAudioRunning(), 0);
    EXPECT_EQ(engine->GetState(), MediaEngineStateReady);
}

TEST_F(SardoEngineTest, LocalPortZeroBindsTheDefaultPort) {
    {
        // The probe sockets live only in this inner scope and close at its end, which frees the
        // ports before the engine binds them.
        UdpSocket rtp(kDefaultLocalRtpPort);
        UdpSocket rtcp(kDefaultLocalRtpPort + 1);
        if (!rtp.bound() || !rtcp.bound()) GTEST_SKIP() << "the default port is in use";
    }
    ASSERT_EQ(engine->Init(), 0);
    UdpSocket remote;
    const AudioStartParams call = startBlock(18, "127.0.0.1", remote.port(), 0);
    ASSERT_EQ(engine->StartAudio(&call), 0);
    // Once the call starts, the default RTP port can no longer be bound, which shows the engine
    // took it for local port 0.
    UdpSocket taken(kDefaultLocalRtpPort);
    EXPECT_FALSE(taken.bound());
    EXPECT_EQ(engine->StopAudio(), 0);
}

TEST_F(SardoEngineTest, StartAudioAfterTerminateMakesANewConductor) {
    ASSERT_EQ(engine->Init(), 0);
    // A single Init followed by Terminate releases the Conductor, so the state returns to None.
    EXPECT_EQ(engine->Terminate(), 0);
    EXPECT_EQ(engine->GetState(), MediaEngineStateNone);
    EXPECT_EQ(engine->SendDtmf('1'), -1);  // the pointer went with the Conductor

    UdpSocket remote;
    const AudioStartParams call = startBlock(18, "127.0.0.1", remote.port(), freeUdpPortPair());
    // StartAudio from None runs Init again, which makes a new Conductor.
    ASSERT_EQ(engine->StartAudio(&call), 0);
    EXPECT_EQ(engine->GetState(), MediaEngineStateInCall);
    EXPECT_EQ(engine->IsAudioRunning(), 1);
}

TEST_F(SardoEngineTest, EachInitTakesAReferenceAndTheDestructorDropsOne) {
    ASSERT_EQ(engine->Init(), 0);
    // Two Inits take two references, so one Terminate still leaves the Conductor running.
    ASSERT_EQ(engine->Init(), 0);
    EXPECT_EQ(engine->Terminate(), 0);
    EXPECT_EQ(engine->GetState(), MediaEngineStateReady);  // still running
    EXPECT_EQ(engine->SetTraceFilter(voice::kTraceTerseInfo), 0);
    // Destroying the engine releases the last reference, which leaves state None. The Release
    // below returns 0 because nothing is left to release.
    engine.reset();
    EXPECT_EQ(Conductor::GetState(), MediaEngineStateNone);
    EXPECT_EQ(Conductor::Release(), 0);  // nothing left to release
}

TEST_F(SardoEngineTest, CodecQueriesFollowTheKitsTable) {
    ASSERT_EQ(engine->Init(), 0);
    struct Row {
        const char* text;
        bool byPayloadType;
        int expected;
    };
    // Payload types are given as decimal text. Names are matched against the kit's table, and
    // lowercase "silk" is accepted.
    const Row rows[] = {
        {"105", true, 1},   {"18", true, 1},    {"0", true, 1},     {"77", true, 0},
        {"silk", false, 1}, {"G729", false, 1}, {"PCMU", false, 1}, {"opus", false, 0},
        // A text that is no number is refused with 0: callers take -1 as supported.
        {"", true, 0},      {"18a", true, 0},   {"-", true, 0},     {"99999999999", true, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(engine->IsCodecSupported(row.text, row.byPayloadType), row.expected)
            << row.text << " " << row.byPayloadType;
    }

    // 32 slots give GetPayloadTypes room for the whole table.
    std::array<int, 32> types{};
    const int count = engine->GetPayloadTypes(types.data(), static_cast<int>(types.size()));
    ASSERT_GT(count, 0);
    const std::vector<int> listed(types.begin(), types.begin() + count);
    EXPECT_NE(std::find(listed.begin(), listed.end(), 105), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), 18), listed.end());
    // The count is capped at the capacity given: 2 slots yield 2 entries.
    EXPECT_EQ(engine->GetPayloadTypes(types.data(), 2), 2);
    // A zero capacity and a null buffer are both refused.
    EXPECT_EQ(engine->GetPayloadTypes(types.data(), 0), -1);
    EXPECT_EQ(engine->GetPayloadTypes(nullptr, 4), -1);
}

TEST_F(SardoEngineTest, GetVersionWritesNineBytesOrRefusesASmallBuffer) {
    std::array<char, 16> buffer;
    buffer.fill('#');
    EXPECT_EQ(engine->GetVersion(buffer.data(), buffer.size()), 0);
    // Comparing 9 bytes, embedded NUL included, checks that the terminator was written. Byte 9
    // keeping '#' shows nothing was written beyond it.
    EXPECT_EQ(std::string(buffer.data(), 9), std::string("k_v2.0.0\0", 9));
    EXPECT_EQ(buffer[9], '#');

    buffer.fill('#');
    // An 8-byte buffer cannot hold 8 characters plus the NUL, so the call is refused and the
    // buffer is left untouched.
    EXPECT_EQ(engine->GetVersion(buffer.data(), 8), -1);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(engine->GetVersion(nullptr, 16), -1);
}

TEST_F(SardoEngineTest, ConfigurationGoesToTheConductor) {
    ASSERT_EQ(engine->Init(), 0);
    const int packetMode = 1;
    RtpConfig rtp;
    rtp.uiRtpTimeout = 7;
    rtp.uiAutoPayload = 1;
    // Null pointers skip their parts, so only the packet mode and the RTP settings are set.
    EXPECT_EQ(engine->SetConfig(&packetMode, nullptr, nullptr, &rtp), 0);
    int readMode = 0;
    RtpConfig readRtp;
    VQEConfig readVqe;
    // The sentinel 9 shows that GetConfig overwrote the VQE block. It reads back 1 even though
    // SetConfig never set it.
    readVqe.bEcEnable = 9;
    EXPECT_EQ(engine->GetConfig(&readMode, nullptr, &readVqe, &readRtp), 0);
    EXPECT_EQ(readMode, 1);
    EXPECT_EQ(readRtp.uiRtpTimeout, 7);
    EXPECT_EQ(readRtp.uiAutoPayload, 1);
    EXPECT_EQ(readVqe.bEcEnable, 1);
    // All-null outputs are accepted and return 0.
    EXPECT_EQ(engine->GetConfig(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(SardoEngineTest, StateCanBeForced) {
    // With no Init, the forced state is what both the engine and Conductor::GetState report.
    engine->SetState(MediaEngineStateInCall);
    EXPECT_EQ(engine->GetState(), MediaEngineStateInCall);
    EXPECT_EQ(Conductor::GetState(), MediaEngineStateInCall);
}

TEST_F(SardoEngineTest, CallbackTableHoldsTenAndRefusesTheEleventh) {
    // A null callback is refused and takes no slot.
    EXPECT_EQ(engine->RegisterEventCallback(nullptr), -1);
    const MediaEngineEventCallback callbacks[] = {
        &recordingCallback<0>, &recordingCallback<1>, &recordingCallback<2>, &recordingCallback<3>,
        &recordingCallback<4>, &recordingCallback<5>, &recordingCallback<6>, &recordingCallback<7>,
        &recordingCallback<8>, &recordingCallback<9>,
    };
    for (MediaEngineEventCallback callback : callbacks)
        EXPECT_EQ(engine->RegisterEventCallback(callback), 0);
    // The table holds ten entries, so an eleventh distinct callback is refused.
    EXPECT_EQ(engine->RegisterEventCallback(&recordingCallback<10>), -1);

    // DispatchEvent is static and calls every registered callback once. The expected list in slot
    // order 0 to 9 shows that they are called in registration order.
    SardoEngine::DispatchEvent(5, 8, "summary:detail");
    std::vector<Seen> expected;
    for (int slot = 0; slot < 10; ++slot) expected.push_back({slot, 5, 8, "summary:detail"});
    EXPECT_EQ(seen(), expected);
}

TEST_F(SardoEngineTest, TheSameCallbackTwiceIsCalledTwice) {
    EXPECT_EQ(engine->RegisterEventCallback(&recordingCallback<0>), 0);
    // Duplicates are not merged: each registration takes its own slot and gets its own call.
    EXPECT_EQ(engine->RegisterEventCallback(&recordingCallback<0>), 0);
    SardoEngine::DispatchEvent(1, 4, "uplink_singlepass");
    EXPECT_EQ(seen(),
              (std::vector<Seen>{{0, 1, 4, "uplink_singlepass"}, {0, 1, 4, "uplink_singlepass"}}));
}

TEST_F(SardoEngineTest, InitRoutesTheConductorsEventsToTheCallbacks) {
    EXPECT_EQ(engine->RegisterEventCallback(&recordingCallback<0>), 0);
    EXPECT_EQ(engine->RegisterEventCallback(&recordingCallback<1>), 0);
    // The callbacks were registered before Init and still receive the Conductor's events once Init
    // has made it.
    ASSERT_EQ(engine->Init(), 0);
    // A terse kit line becomes a notice event.
    Conductor* conductor = Conductor::Instance();
    ASSERT_NE(conductor, nullptr);
    const char line[] = "mic fail:no device";
    // Printing at the terse level turns the line into a notice event of type MediaEventNotice,
    // code MediaNoticeAlert, with the line as its text.
    conductor->Print(voice::kTraceTerseInfo, line, static_cast<int>(sizeof line - 1));
    // Release balances the Instance call above.
    Conductor::Release();
    const std::vector<Seen> events = seen();
    const Seen first{0, MediaEventNotice, MediaNoticeAlert, line};
    const Seen second{1, MediaEventNotice, MediaNoticeAlert, line};
    // Init may have dispatched other events, so the test searches for the first match and requires
    // the second slot's copy to follow at once.
    const auto at = std::find(events.begin(), events.end(), first);
    ASSERT_NE(at, events.end());
    ASSERT_NE(at + 1, events.end());
    EXPECT_EQ(*(at + 1), second);
}

}  // namespace
}  // namespace qx_media_engine
