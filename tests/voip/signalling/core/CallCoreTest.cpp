/*
 * Tests of the call core's start-up and the pieces around it: the SIP listening port drawn from
 * the shared random source, which requests the core accepts (from its configured servers and their
 * routes only), the codec list and RTP profile built from the engine's answers and from config,
 * init/uninit cycles, engine forwarders, device facts, network reachability, the event queue,
 * iteration hooks and timed freeing of removed accounts, presence hooks, RTP port pairs, the log
 * line format and the CallCoreSession glue. Most tests use CallCoreHarness, which starts a core
 * against a simulated operator server and a fake media engine and polls it with iterateUntil.
 * Sub-fixtures change the start by overriding SetUp or configText before the harness starts the
 * core.
 */
#include "voip/signalling/core/CallCore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "platform/foundation/Random.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/voip/signalling/core/CallCoreHarness.h"
#include "voip/signalling/core/CallCoreSession.h"
#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/core/CoreCodecs.h"
#include "voip/signalling/core/RtpPortPair.h"
#include "voip/signalling/sal/AudioProfile.h"

namespace {

using coretest::CallCoreHarness;
using coretest::Status;

using CallCoreStartTest = CallCoreHarness;

TEST_F(CallCoreStartTest, StartShowsReadyAndListensOnADrawnPort) {
    // Start reports exactly one status, "Ready" with code 200, and nothing else.
    EXPECT_EQ(statuses(), (std::vector<Status>{{"Ready", 200}}));
    EXPECT_EQ(core_.state, CoreGlobalOn);
    EXPECT_EQ(core_.max_calls, 1);
    EXPECT_TRUE(core_started());
    const int port = callcore_get_sip_port(&core_);
    // The port is 1024 plus a random draw masked with 0xDFF, so it lies between 1024 and 1024 +
    // 0xDFF = 4607.
    EXPECT_GE(port, 1024);
    EXPECT_LE(port, 4607);
    // This is stricter than the range check: 1536 (offset 0x200) is in range but fails, because
    // bit 0x200 is not set in 0xDFF.
    EXPECT_EQ((port - 1024) & ~0xDFF, 0) << port;  // 1024 plus a number within the mask
    // The port the core reports must be the one its transport actually listens on.
    EXPECT_EQ(sal_get_listening_port(core_.sal.get()), port);
    // The init warning is logged exactly once per start.
    EXPECT_EQ(log_.count(CoreLogWarning, "callcore_init is beginning!!"), 1);

    // The port receives datagrams: an OPTIONS from the account's server is answered (a core
    // takes requests from its configured servers only).
    ASSERT_EQ(setAccount("8613800000009", "pw"), 0);
    // The Via names the server's own port, so the core's answer goes back to the server's socket,
    // where datagrams() can see it. The account must be set first; without one the request would
    // be dropped.
    const std::string options =
        "OPTIONS sip:test@127.0.0.1:" + std::to_string(port) +
        " SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:" +
        std::to_string(server_.port()) +
        ";branch=z9hG4bK-start1\r\n"
        "From: <sip:operator@127.0.0.1>;tag=a1\r\nTo: <sip:test@127.0.0.1>\r\n"
        "Call-ID: start-options-1\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: "
        "0\r\n\r\n";
    ASSERT_TRUE(server_.sendText(options, "127.0.0.1", port));
    // Any datagram carrying this Call-ID with status 200 counts as the answer.
    EXPECT_TRUE(iterateUntil([&] {
        for (const auto& record : server_.datagrams())
            if (record.callId == "start-options-1" && record.status == 200) return true;
        return false;
    }));
}

// Builds an OPTIONS addressed to whatever port the core listens on now. The Via carries fromPort
// so the answer returns to that socket, and the branch is made from callId so each request is a
// separate transaction.
std::string options_to_core(const CallCore& core, int fromPort, const std::string& callId) {
    return "OPTIONS sip:test@127.0.0.1:" + std::to_string(callcore_get_sip_port(&core)) +
           " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" +
           std::to_string(fromPort) + ";branch=z9hG4bK-" + callId +
           "\r\n"
           "From: <sip:operator@127.0.0.1>;tag=a1\r\nTo: <sip:test@127.0.0.1>\r\n"
           "Call-ID: " +
           callId + "\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

// Counts any record with a nonzero status for the Call-ID, so a non-200 answer also counts as
// answered.
bool answered(const operator_sim::SipServer& server, const std::string& callId) {
    for (const auto& record : server.datagrams())
        if (record.callId == callId && record.status != 0) return true;
    return false;
}

// Another program holds the port the core draws: the transport listens on a random one, and
// the core gives out that one (its Contact names it), so the server's requests reach it.
class CallCoreTakenPortTest : public CallCoreHarness {
protected:
    // For each seed from 1 to 99, draws a port the way the core does and tries to hold it. On the
    // first success it seeds the generator again with that seed, so the core's first draw lands on
    // the held port. All of this must happen before CallCoreHarness::SetUp starts the core.
    void SetUp() override {
        for (std::uint64_t seed = 1; seed < 100 && !held_; ++seed) {
            platform::Random::shared().seed(seed);
            const int drawn = 1024 + static_cast<int>(platform::Random::shared().next32() & 0xDFF);
            auto hold = std::make_unique<netphone::test::HeldLoopbackPort>(SOCK_DGRAM, drawn);
            if (!hold->held()) continue;
            platform::Random::shared().seed(seed);  // the core draws the same port first
            drawn_ = drawn;
            held_ = std::move(hold);
        }
        // Fails the test only when none of the 99 seeds gives a port that can be held.
        ASSERT_TRUE(held_) << "no drawn port could be held";
        CallCoreHarness::SetUp();
    }

    // Keeps the drawn port bound for the fixture's whole life, so the core can never get it.
    std::unique_ptr<netphone::test::HeldLoopbackPort> held_;
    int drawn_ = 0;
};

TEST_F(CallCoreTakenPortTest, TheCoreGivesOutThePortItListensOn) {
    const int port = callcore_get_sip_port(&core_);
    // The core fell back to another port; the test then checks that this fallback is the port it
    // reports and listens on.
    EXPECT_NE(port, drawn_);
    EXPECT_EQ(port, sal_get_listening_port(core_.sal.get()));
    ASSERT_EQ(setAccount("8613800000009", "pw"), 0);
    ASSERT_TRUE(
        server_.sendText(options_to_core(core_, server_.port(), "taken-1"), "127.0.0.1", port));
    // The server reaches the core on the reported port, which shows the fallback port is the one
    // actually in use.
    EXPECT_TRUE(iterateUntil([&] { return answered(server_, "taken-1"); })) << log_.all();
}

TEST_F(CallCoreStartTest, WithNoAccountNobodysRequestsAreTaken) {
    // Idle with no account, the core has no server to hear: even the operator's is a stranger.
    ASSERT_TRUE(server_.sendText(options_to_core(core_, server_.port(), "idle-1"), "127.0.0.1",
                                 callcore_get_sip_port(&core_)));
    // Exactly one warning: the OPTIONS was looked at and dropped.
    ASSERT_TRUE(iterateUntil([&] {
        return log_.count(CoreLogWarning, "not a configured SIP server") == 1;
    })) << log_.all();
    // Anything the core would have answered has left once the next request is answered.
    ASSERT_EQ(setAccount("8613800000009", "pw"), 0);
    ASSERT_TRUE(server_.sendText(options_to_core(core_, server_.port(), "idle-2"), "127.0.0.1",
                                 callcore_get_sip_port(&core_)));
    ASSERT_TRUE(iterateUntil([&] { return answered(server_, "idle-2"); })) << log_.all();
    // idle-2 was answered and idle-1 still was not, so the first request was dropped and not just
    // late.
    EXPECT_FALSE(answered(server_, "idle-1"));
}

// A proxy config whose route differs from its server address: requests from both addresses are
// accepted, and neither triggers the stranger warning.
TEST_F(CallCoreStartTest, RequestsFromTheAccountsRouteAreTakenAsFromItsServer) {
    operator_sim::SipServer route;
    std::string error;
    ASSERT_TRUE(route.start(0, "127.0.0.1", &error)) << error;
    // Identity, server address and route are set one by one; each setter reports success with 0.
    auto cfg = core_proxy_config_new();
    ASSERT_EQ(
        core_proxy_config_set_identity(cfg.get(), ("sip:8613800000009@" + serverText()).c_str()),
        0);
    ASSERT_EQ(core_proxy_config_set_server_addr(cfg.get(), ("sip:" + serverText()).c_str()), 0);
    ASSERT_EQ(core_proxy_config_set_route(
                  cfg.get(), ("sip:127.0.0.1:" + std::to_string(route.port())).c_str()),
              0);
    // The config is moved into the core, so its route only counts from this point on.
    ASSERT_EQ(callcore_add_proxy_config(&core_, std::move(cfg)), 0);

    ASSERT_TRUE(route.sendText(options_to_core(core_, route.port(), "by-route"), "127.0.0.1",
                               callcore_get_sip_port(&core_)));
    // The route's socket, not the server's, gets the answer, because the Via names the route's
    // port.
    EXPECT_TRUE(iterateUntil([&] { return answered(route, "by-route"); })) << log_.all();
    ASSERT_TRUE(server_.sendText(options_to_core(core_, server_.port(), "by-proxy"), "127.0.0.1",
                                 callcore_get_sip_port(&core_)));
    EXPECT_TRUE(iterateUntil([&] { return answered(server_, "by-proxy"); })) << log_.all();
    EXPECT_EQ(log_.count(CoreLogWarning, "not a configured SIP server"), 0) << log_.all();
    route.stop();
}

// SILK (105) then G729 (18) head the list and are enabled; later entries are listed but disabled.
TEST_F(CallCoreStartTest, CodecListsStartWithSilkThenG729) {
    ASSERT_GE(core_.audio_codecs.size(), 2u);
    EXPECT_EQ(payload_type_number(core_.audio_codecs[0]), 105);
    EXPECT_EQ(payload_type_mime(core_.audio_codecs[0]), "SILK");
    EXPECT_TRUE(core_payload_enabled(core_.audio_codecs[0]));
    EXPECT_EQ(payload_type_number(core_.audio_codecs[1]), 18);
    EXPECT_EQ(payload_type_mime(core_.audio_codecs[1]), "G729");
    EXPECT_TRUE(core_payload_enabled(core_.audio_codecs[1]));
    // The engine supports telephone events; they are listed but not an offered codec.
    for (std::size_t i = 2; i < core_.audio_codecs.size(); ++i) {
        EXPECT_FALSE(core_payload_enabled(core_.audio_codecs[i]))
            << payload_type_mime(core_.audio_codecs[i]);
    }
    EXPECT_TRUE(core_.video_codecs.empty());  // the engine supports no video codec
    // The shared AV profile now holds G729 with annexb=no and telephone events at 101 with 0-11.
    const PayloadType* g729 = rtp_profile_get_payload(&sal_av_profile(), 18);
    ASSERT_NE(g729, nullptr);
    EXPECT_STREQ(g729->recv_fmtp, "annexb=no");
    const PayloadType* events = rtp_profile_get_payload(&sal_av_profile(), 101);
    ASSERT_NE(events, nullptr);
    EXPECT_STREQ(events->recv_fmtp, "0-11");
    // Telephone events at each rate the codecs run at: 16 kHz takes the first dynamic number.
    const PayloadType* wideEvents = rtp_profile_get_payload(&sal_av_profile(), 96);
    ASSERT_NE(wideEvents, nullptr);
    EXPECT_STREQ(wideEvents->mime_type, "telephone-event");
    EXPECT_EQ(wideEvents->clock_rate, 16000);
    EXPECT_STREQ(wideEvents->recv_fmtp, "0-11");
    // Comfort noise at both rates, under the numbers the engine sends silence descriptions with.
    for (const auto& [number, rate] : {std::pair{13, 8000}, std::pair{98, 16000}}) {
        const PayloadType* comfortNoise = rtp_profile_get_payload(&sal_av_profile(), number);
        ASSERT_NE(comfortNoise, nullptr) << number;
        EXPECT_STREQ(comfortNoise->mime_type, "CN");
        EXPECT_EQ(comfortNoise->clock_rate, rate);
    }
    // The order in which the codec table handed out payload numbers; any new or reordered
    // assignment changes this list.
    EXPECT_EQ(core_.codecs.assignedNumbers(), (std::vector<int>{105, 18, 101, 96, 13, 98, 120}));
}

// Uninit turns the core off and drops the SAL. A second start assigns the same numbers, so
// assignment does not depend on leftovers from the previous run.
TEST_F(CallCoreStartTest, InitUninitInitIsClean) {
    const std::vector<int> assigned = core_.codecs.assignedNumbers();
    callcore_uninit(&core_);
    EXPECT_EQ(core_.state, CoreGlobalOff);
    EXPECT_FALSE(core_started());
    EXPECT_EQ(core_.sal, nullptr);
    // The profile is back to its two start codecs.
    EXPECT_EQ(rtp_profile_get_payload(&sal_av_profile(), 101), nullptr);
    clearStatuses();
    startCore();
    EXPECT_EQ(statuses(), (std::vector<Status>{{"Ready", 200}}));
    EXPECT_EQ(core_.codecs.assignedNumbers(), assigned);
    EXPECT_GT(callcore_get_sip_port(&core_), 0);
    // A core with an account and a call in progress stops cleanly too.
    ASSERT_EQ(setAccount("8613800000001", "pw"), 0);
    // A call is placed before uninit so that uninit has to tear it down; afterwards the call list
    // is empty.
    ASSERT_NE(callcore_invite(&core_, "13800138000"), nullptr);
    callcore_uninit(&core_);
    EXPECT_TRUE(core_.calls.empty());
    startCore();
    EXPECT_EQ(core_.state, CoreGlobalOn);
}

// The engine's codec answer counts by its low byte: an engine that could not come up (no
// working object) answers -1 and so keeps every codec, telephone events included, for the
// call whose audio start brings the engine up; 0 (and a low byte of 0) drops the codec.
TEST_F(CallCoreStartTest, CodecAnswerCountsAsSupportedWhenItsLowByteIsNonzero) {
    // Each case pairs an engine answer with whether codecs survive. For example, -1 has low byte
    // 0xFF, so it is kept, while 0x100 has low byte 0, so it is dropped.
    struct Case {
        int answer;
        bool kept;
    };
    for (const Case c :
         {Case{1, true}, Case{-1, true}, Case{2, true}, Case{0, false}, Case{0x100, false}}) {
        SCOPED_TRACE(c.answer);
        // The core is restarted for every case, because the engine's answer is only read while the
        // codec list is built at start.
        callcore_uninit(&core_);
        engine_.setResult("IsCodecSupported", c.answer);
        startCore();
        std::vector<int> numbers;
        for (const auto& codec : core_.audio_codecs) numbers.push_back(payload_type_number(*codec));
        const auto listed = [&](int number) {
            return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
        };
        // A dropped answer empties the whole list, telephone events included, not only the main
        // codecs.
        if (!c.kept) {
            EXPECT_TRUE(numbers.empty()) << ::testing::PrintToString(numbers);
            continue;
        }
        ASSERT_GE(numbers.size(), 3u);
        EXPECT_EQ(numbers[0], 105);
        EXPECT_TRUE(core_payload_enabled(core_.audio_codecs[0]));
        EXPECT_EQ(numbers[1], 18);
        EXPECT_TRUE(core_payload_enabled(core_.audio_codecs[1]));
        EXPECT_TRUE(listed(101)) << "telephone events";
    }
}

// With the engine cleared, every forwarder returns -1 and never reaches the fake; setting a null
// engine also fails with -1.
TEST_F(CallCoreStartTest, EngineForwardersWithoutAnEngineGiveMinusOne) {
    callcore_clear_media_engine();
    qx_media_engine::AudioStartParams params;
    EXPECT_EQ(callcore_engine_init(), -1);
    EXPECT_EQ(callcore_engine_terminate(), -1);
    EXPECT_EQ(callcore_VEK_register_callback(nullptr), -1);
    EXPECT_EQ(callcore_engine_start_audio(&params), -1);
    EXPECT_EQ(callcore_engine_stop_audio(), -1);
    EXPECT_EQ(callcore_engine_start_video(nullptr), -1);
    EXPECT_EQ(callcore_engine_stop_video(), -1);
    EXPECT_EQ(callcore_engine_send_dtmf('1'), -1);
    EXPECT_EQ(callcore_engine_set_mute(true), -1);
    EXPECT_EQ(callcore_engine_set_handsfree(true), -1);
    EXPECT_EQ(callcore_engine_set_trace_filter(1), -1);
    EXPECT_EQ(callcore_engine_get_state(), -1);
    EXPECT_EQ(callcore_engine_set_trace_file("x"), -1);
    EXPECT_EQ(callcore_set_media_engine(nullptr), -1);
    EXPECT_EQ(engine_.callCount("StartAudio"), 0);

    // With the engine, each forwarder reaches it.
    ASSERT_EQ(callcore_set_media_engine(&engine_), 0);
    engine_.clearCalls();
    engine_.setResult("SendDtmf", 7);
    EXPECT_EQ(callcore_engine_send_dtmf('5'), 7);  // the engine's own result
    EXPECT_EQ(callcore_engine_set_mute(true), 0);
    EXPECT_EQ(callcore_engine_set_handsfree(true), 0);
    EXPECT_EQ(engine_.callCount("SendDtmf"), 1);
    EXPECT_TRUE(engine_.muted());
    EXPECT_TRUE(engine_.handsfree());
}

// A 70-character client name is cut to 63 characters; a null version reads "Unknow". The user
// agent joins platform, engine version, name and version with underscores.
TEST_F(CallCoreStartTest, DeviceFactsAreCutAndMissingOnesReadUnknow) {
    const std::string longName(70, 'n');
    callcore_set_device_info("ios", longName.c_str(), nullptr);
    const CoreDeviceFacts facts = core_device_facts();
    EXPECT_EQ(facts.clientName, std::string(63, 'n'));
    EXPECT_EQ(facts.clientVersion, "Unknow");
    EXPECT_EQ(facts.engineVersion, "k_v2.0.0");
    EXPECT_EQ(core_user_agent(), "ios_k_v2.0.0_" + std::string(63, 'n') + "_Unknow");
    // An empty text keeps what was there; the brands took the first client name.
    callcore_set_device_info("", "", "2.0");
    EXPECT_EQ(core_device_facts().platform, "ios");
    EXPECT_EQ(core_device_facts().clientVersion, "2.0");
    EXPECT_EQ(core_device_facts().firstBrand, "netphone");
}

// Network down clears the proxy's state to none and records why. Network up marks the proxy for
// commit, and registration then succeeds again.
TEST_F(CallCoreStartTest, NetworkDownClearsRegistrationsAndUpRegistersAgain) {
    ASSERT_TRUE(registerAs("8613800000002", "secret2")) << log_.all();
    callcore_set_network_reachable(&core_, false);
    EXPECT_EQ(core_.proxies.front()->state, ProxyRegisterNone);
    EXPECT_EQ(core_.proxies.front()->state_message, "Registration impossible (network down)");
    EXPECT_EQ(registerState(), ProxyRegisterNone);
    callcore_set_network_reachable(&core_, true);
    EXPECT_TRUE(core_.proxies.front()->commit);
    EXPECT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterOk; }));
}

// A null core or a null event is refused with -1. Events come out in the order they were posted,
// and an empty queue answers -1.
TEST_F(CallCoreStartTest, SessionEventsQueueOldestFirst) {
    SessionEvent first{SessionEventReady, 200, "Ready"};
    SessionEvent second{SessionEventRegistered, 200, "Registration on x successful."};
    EXPECT_EQ(callcore_post_event(&core_, nullptr), -1);
    EXPECT_EQ(callcore_post_event(nullptr, &first), -1);
    EXPECT_EQ(callcore_post_event(&core_, &first), 0);
    EXPECT_EQ(callcore_post_event(&core_, &second), 0);
    SessionEvent taken;
    EXPECT_EQ(callcore_remove_event(&core_, &taken), 0);
    EXPECT_EQ(taken, first);
    EXPECT_EQ(callcore_remove_event(&core_, &taken), 0);
    EXPECT_EQ(taken, second);
    EXPECT_EQ(callcore_remove_event(&core_, &taken), -1);
}

// Setting the same account again moves the old proxy to removed_proxies. Each iterate runs the
// hook once.
TEST_F(CallCoreStartTest, IterationRunsHooksAndFreesRemovedAccountsAfterFiveSeconds) {
    int runs = 0;
    callcore_add_iterate_hook(&core_, [&runs] { ++runs; });
    ASSERT_EQ(setAccount("8613800000003", ""), 0);
    ASSERT_EQ(setAccount("8613800000003", ""), 0);  // replaces the first
    EXPECT_EQ(core_.proxies.size(), 1u);
    EXPECT_EQ(core_.removed_proxies.size(), 1u);
    callcore_iterate(&core_);
    EXPECT_EQ(runs, 1);
    // After exactly 5 seconds the removed proxy is still there; at 6 seconds it is freed. So
    // freeing needs more than 5 seconds, not 5.
    sandbox_.clock()->advance(std::chrono::seconds(5));
    callcore_iterate(&core_);
    EXPECT_EQ(core_.removed_proxies.size(), 1u);
    sandbox_.clock()->advance(std::chrono::seconds(1));
    callcore_iterate(&core_);
    EXPECT_TRUE(core_.removed_proxies.empty());
    // Freeing logs exactly one clearing line.
    EXPECT_EQ(log_.count(CoreLogMessage, "clearing proxy config for [sip:"), 1);
}

class CallCoreConfiguredCodecsTest : public CallCoreHarness {
protected:
    // Section 0 disables G729, section 1 names opus, which is unsupported, and section 3 follows a
    // missing section 2.
    std::string configText() override {
        return "[audio_codec_0]\nmime=G729\nrate=8000\nenabled=0\n"
               "[audio_codec_1]\nmime=opus\nrate=48000\n"
               "[audio_codec_3]\nmime=PCMU\n";  // after the gap: never read
    }
};

TEST_F(CallCoreConfiguredCodecsTest, ConfiguredCodecsAndTheRestByRank) {
    std::vector<std::string> listed;
    for (const auto& codec : core_.audio_codecs) {
        listed.push_back(std::string(payload_type_mime(*codec)) +
                         (core_payload_enabled(*codec) ? " on" : " off"));
    }
    // SILK stays enabled without being configured, G729 keeps its configured enabled=0, and
    // comfort noise and telephone events follow, disabled.
    EXPECT_EQ(listed,
              (std::vector<std::string>{"SILK on", "G729 off", "CN off", "telephone-event off",
                                        "CN off", "telephone-event off"}));
    // Opus is warned about exactly once and left out of the list.
    EXPECT_EQ(log_.count(CoreLogWarning,
                         "Ignoring codec config opus/48000 with fmtp= because unsupported"),
              1);
    // PCMU never appears in the log, so section 3 was never read.
    EXPECT_FALSE(log_.any("PCMU"));
}

// Comfort noise and telephone events are offered at the rates of the codecs offered, and at
// no other.
TEST_F(CallCoreConfiguredCodecsTest, TheOfferCarriesTelephoneEventsOnlyAtTheRatesOffered) {
    // The lock is held because the test builds a call directly on the core's state.
    CallCoreLock lock(core_.mutex());
    const auto from = CoreAddress::parse("sip:8613800000001@127.0.0.1");
    const auto to = CoreAddress::parse("sip:8613800000002@127.0.0.1");
    ASSERT_TRUE(from && to);
    const auto call = core_call_new_outgoing(&core_, *from, *to, CoreCallParams{});
    std::vector<std::string> offered;
    for (const auto& payload : call->localdesc->streams[0].payloads) {
        offered.push_back(std::string(payload_type_mime(*payload)) + "/" +
                          std::to_string(payload->clock_rate) + " " +
                          std::to_string(payload_type_number(*payload)));
    }
    // G729 is disabled here, so only the 16 kHz codec is offered: comfort noise 98 and telephone
    // events 96 follow it, and the 8 kHz forms (13, 101) are absent.
    EXPECT_EQ(offered, (std::vector<std::string>{"SILK/16000 105", "CN/16000 98",
                                                 "telephone-event/16000 96"}));
}

// Comfort noise configured as an enabled codec is still offered beside the codecs, never
// among them.
class CallCoreConfiguredComfortNoiseTest : public CallCoreHarness {
protected:
    std::string configText() override { return "[audio_codec_0]\nmime=CN\nrate=8000\nenabled=1\n"; }
};

TEST_F(CallCoreConfiguredComfortNoiseTest, IsOfferedAfterTheCodecs) {
    CallCoreLock lock(core_.mutex());
    const auto from = CoreAddress::parse("sip:8613800000001@127.0.0.1");
    const auto to = CoreAddress::parse("sip:8613800000002@127.0.0.1");
    ASSERT_TRUE(from && to);
    const auto call = core_call_new_outgoing(&core_, *from, *to, CoreCallParams{});
    std::vector<int> offered;
    for (const auto& payload : call->localdesc->streams[0].payloads)
        offered.push_back(payload_type_number(*payload));
    // With SILK (16 kHz) and G729 (8 kHz) both offered, comfort noise comes at both rates (98,
    // 13), then telephone events at both rates (96, 101), all after the codecs.
    EXPECT_EQ(offered, (std::vector<int>{105, 18, 98, 13, 96, 101}));
}

// The friend list's work hangs on the core's presence hooks.
class CallCorePresenceHooksTest : public CallCoreHarness {
protected:
    // The hooks are assigned before CallCoreHarness::SetUp, because installed_ is already true
    // when the test body starts, so callbacks are installed during start.
    void SetUp() override {
        core_.presence.install_callbacks = [this](CallCore*, SalCallbackTable& table) {
            installed_ = true;
            // texts_ is written under mutex_, and the test reads it under the same lock while
            // polling.
            table.text_received = [this](Sal*, const std::string&, const std::string& text) {
                std::lock_guard lock(mutex_);
                texts_.push_back(text);
            };
        };
        core_.presence.notify_all_friends = [this](CallCore*, int status) {
            notified_.push_back(status);
        };
        core_.presence.send_initial_subscribes = [this](CallCore*) { ++subscribes_; };
        CallCoreHarness::SetUp();
    }

    bool installed_ = false;
    std::vector<std::string> texts_;
    std::vector<int> notified_;
    int subscribes_ = 0;
};

// Initial subscribes do not happen by 3 s. By 14 s they have happened exactly once, across four
// iterations.
TEST_F(CallCorePresenceHooksTest, HooksRunAtTheirMoments) {
    EXPECT_TRUE(installed_);
    callcore_iterate(&core_);
    sandbox_.clock()->advance(std::chrono::seconds(3));
    callcore_iterate(&core_);
    EXPECT_EQ(subscribes_, 0);
    sandbox_.clock()->advance(std::chrono::seconds(1));
    callcore_iterate(&core_);
    sandbox_.clock()->advance(std::chrono::seconds(10));
    callcore_iterate(&core_);
    EXPECT_EQ(subscribes_, 1);

    ASSERT_TRUE(registerAs("8613800000051", "pw51"));
    ASSERT_NE(callcore_invite(&core_, "13800138000"), nullptr);
    // Placing a call notifies friends of "on the phone"; ending all calls notifies again with the
    // core's own presence_mode.
    EXPECT_EQ(notified_, (std::vector<int>{kCorePresenceOnThePhone}));
    callcore_terminate_all_calls(&core_);
    EXPECT_EQ(notified_, (std::vector<int>{kCorePresenceOnThePhone, core_.presence_mode}));

    operator_sim::SipOutgoingRequest message;
    message.method = "MESSAGE";
    message.user = "8613800000051";
    message.contentType = "text/plain";
    message.body = "hello";
    // A MESSAGE from the server reaches the text_received callback installed above.
    ASSERT_TRUE(server_.sendRequest(message).sent);
    EXPECT_TRUE(iterateUntil([&] {
        std::lock_guard lock(mutex_);
        return texts_ == std::vector<std::string>{"hello"};
    })) << log_.all();
}

// A pair is held the way the media engine binds: only while neither its RTP nor its RTCP
// port is held by another socket, on any local address; once held, nothing else can take
// either port until the pair is let go.
TEST(RtpPortPairTest, APairIsHeldOnlyWhileNeitherPortIsTakenAndHoldsBothUntilLetGo) {
    // A port whose pair is free; 0 means none was found.
    const int rtp = netphone::test::freeUdpPortPair();
    ASSERT_NE(rtp, 0);
    EXPECT_TRUE(RtpPortPair::hold(rtp).has_value());
    // A hold fails while another socket holds either the RTP port or the one above it.
    for (const int held : {rtp, rtp + 1}) {
        const netphone::test::HeldLoopbackPort port(SOCK_DGRAM, held);
        ASSERT_TRUE(port.held()) << held;
        EXPECT_FALSE(RtpPortPair::hold(rtp).has_value()) << held;
    }
    {
        // While the pair is held, no other socket can bind either port, and a second hold fails.
        std::optional<RtpPortPair> pair = RtpPortPair::hold(rtp);
        ASSERT_TRUE(pair && pair->held());
        EXPECT_EQ(pair->rtpPort(), rtp);
        for (const int taken : {rtp, rtp + 1}) {
            const netphone::test::HeldLoopbackPort port(SOCK_DGRAM, taken);
            EXPECT_FALSE(port.held()) << taken;
        }
        EXPECT_FALSE(RtpPortPair::hold(rtp).has_value());
        // Moved, it is still held, and by the new owner alone.
        RtpPortPair moved = std::move(*pair);
        pair.reset();
        EXPECT_FALSE(RtpPortPair::hold(rtp).has_value());
    }
    // Leaving the scope releases both ports, so a fresh hold succeeds.
    EXPECT_TRUE(RtpPortPair::hold(rtp).has_value());
    // 65535 is refused because its RTCP port would be 65536.
    for (const int outOfRange : {-1, 0, 65535, 70000})
        EXPECT_FALSE(RtpPortPair::hold(outOfRange).has_value()) << outOfRange;
}

TEST(CallCoreLogTest, LinesGoToTheFileInTheLibraryFormat) {
    netphone::test::TestSandbox sandbox(true);
    std::tm stamp{};
    stamp.tm_year = 2024 - 1900;
    stamp.tm_mon = 2;  // March
    stamp.tm_mday = 5;
    stamp.tm_hour = 9;
    stamp.tm_min = 7;
    stamp.tm_sec = 3;
    stamp.tm_isdst = -1;
    // tm_isdst = -1 lets mktime decide daylight saving, so the fields come back unchanged as local
    // time.
    sandbox.clock()->setWallTime(std::chrono::system_clock::from_time_t(std::mktime(&stamp)));
    const auto path = sandbox.root() / "core.log";
    // The mask takes warnings and errors only, so the core_message line is never written.
    ASSERT_EQ(callcore_set_log(path.c_str(), CoreLogWarning | CoreLogError), 0);
    core_warning("first %d", 1);
    core_message("not written");
    core_error("second");
    CoreLog::reset();
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    // The shape is month:day-hour:min:sec level-text, without zero padding or a year.
    const std::regex format(R"(^\d{1,2}:\d{1,2}-\d{1,2}:\d{1,2}:\d{1,2} (warning|error)-.*$)");
    EXPECT_TRUE(std::regex_match(lines[0], format)) << lines[0];
    // tm_mon 2 shows as 3, since the month is printed counting from one.
    EXPECT_EQ(lines[0], "3:5-9:7:3 warning-first 1") << "stamped by the shared clock";
    EXPECT_EQ(lines[1], "3:5-9:7:3 error-second");
    // A path in a missing directory cannot be opened, so the call returns -1.
    EXPECT_EQ(callcore_set_log((sandbox.root() / "no/dir/x.log").c_str(), 0xff), -1);
}

TEST(CallCoreLogTest, LineNamesEachLevelAndCarriesTheGivenTime) {
    std::tm stamp{};
    stamp.tm_mon = 11;  // December
    stamp.tm_mday = 5;
    stamp.tm_hour = 7;
    stamp.tm_min = 3;
    stamp.tm_sec = 59;
    const struct {
        int level;
        const char* line;
    } cases[] = {
        {CoreLogDebug, "12:5-7:3:59 debug-text\n"},
        {CoreLogMessage, "12:5-7:3:59 message-text\n"},
        {CoreLogWarning, "12:5-7:3:59 warning-text\n"},
        {CoreLogError, "12:5-7:3:59 error-text\n"},
        {CoreLogFatal, "12:5-7:3:59 fatal-text\n"},
        {CoreLogReport, "12:5-7:3:59 report-text\n"},
        {CoreLogWarning | CoreLogError, "12:5-7:3:59 unknown-text\n"},  // a mask is no level
        {32, "12:5-7:3:59 unknown-text\n"},
    };
    // Each line ends in a newline. A combined mask such as 4|8, or an unknown value like 32,
    // prints "unknown".
    for (const auto& c : cases) EXPECT_EQ(core_log_line(c.level, "text", stamp), c.line);
}

// Runs the glue class on its own, without the harness: engine and device info are set before init,
// the server starts after init, and the password must never show up in the log.
TEST(CallCoreSessionTest, GlueInterfaceStartsRegistersAndStops) {
    corebasetest::CoreLogLines log;
    operator_sim::SipServer server;
    netphone::test::FakeMediaEngine engine;
    std::vector<Status> shown;
    {
        CallCoreSession session;
        session.setMediaEngine(&engine);
        session.setDeviceInfo("ios", "netphone", "1.0");
        session.init([&shown](const std::string& text, int code, const std::string&) {
            shown.push_back({text, code});
        });
        // The server after the core (see CallCoreHarness::SetUp).
        coretest::prepare_server_parser();
        ASSERT_TRUE(server.start());
        operator_sim::SipRegistrarSettings registrar;
        registrar.challenge = true;
        server.setRegistrar(registrar);
        server.setAccount("8613800000041@127.0.0.1", "glue-pw");
        EXPECT_EQ(shown, (std::vector<Status>{{"Ready", 200}}));
        EXPECT_EQ(session.registerState(), ProxyRegisterNone);
        const std::string serverText = "127.0.0.1:" + std::to_string(server.port());
        SessionAccount account;
        account.identity = "\"8613800000041\"<sip:8613800000041@" + serverText + ">";
        account.proxy = "sip:" + serverText;
        account.userId = "8613800000041";
        account.authUserId = account.userId;
        account.password.assign("glue-pw");
        account.host = "127.0.0.1";
        ASSERT_EQ(session.registerAccount(account), 0);
        // This loop uses the real steady clock: session.iterate is called every 5 ms for up to 10
        // seconds until registration succeeds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (session.registerState() != ProxyRegisterOk &&
               std::chrono::steady_clock::now() < deadline) {
            session.iterate();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(session.registerState(), ProxyRegisterOk);
        // DTMF goes through the session to the fake engine, which returns the configured 0.
        engine.setResult("SendDtmf", 0);
        EXPECT_EQ(session.sendDtmf('1'), 0);
        EXPECT_EQ(engine.callCount("SendDtmf"), 1);
        // Once the engine is cleared, setMute returns -1.
        session.setMediaEngine(nullptr);
        EXPECT_EQ(session.setMute(true), -1);
        session.uninit();
    }
    // The password text never appears in any captured log line.
    EXPECT_FALSE(log.any("glue-pw"));
}

}  // namespace
