#pragma once
// A started call core for tests: the recording fake media engine, a manual clock for the
// core's own timers, every status text it shows, and the local operator's SIP server on
// an ephemeral port. The SIP stack keeps real time (shortened timers), so tests wait for
// conditions while iterating the core the way its thread does.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/FakeMediaEngine.h"
#include "tests/support/ShortStackTimers.h"
#include "tests/support/TestSandbox.h"
#include "tests/voip/signalling/CoreLogLines.h"
#include "tools/operator_sim/sip/SimMessage.h"
#include "tools/operator_sim/sip/SipServer.h"
#include "voip/signalling/core/CallCore.h"
#include "voip/signalling/core/CoreCall.h"
#include "voip/signalling/core/CoreMediaEngine.h"
#include "voip/signalling/core/CoreProxyConfig.h"

namespace coretest {

struct Status {
    std::string text;
    int code = 0;
    bool operator==(const Status&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Status& status) {
    return out << "{\"" << status.text << "\", " << status.code << "}";
}

// The server sets up libosip2's parser tables on its first message; done here, on the test's
// thread, so that it happens before the server's thread starts.
inline void prepare_server_parser() {
    operator_sim::SimMessage warmUp("OPTIONS sip:x SIP/2.0\r\n\r\n");
}

// A proxy's challenge for its own realm, one the account holds no credentials for.
inline operator_sim::SipAnswerScript challengeForAnotherRealm() {
    operator_sim::SipAnswerScript challenge;
    challenge.status = 407;
    challenge.headers = {{"Proxy-Authenticate",
                          "Digest realm=\"edge-proxy.example\", nonce=\"7c1f0a\", algorithm=MD5"}};
    return challenge;
}

class CallCoreHarness : public ::testing::Test {
protected:
    static constexpr auto kWait = std::chrono::seconds(10);

    CallCoreHarness() : sandbox_(true) {}

    void SetUp() override {
        core_process_state_reset();
        ASSERT_EQ(callcore_set_media_engine(&engine_), 0);
        callcore_set_device_info("ios", "netphone", "1.0");
        // The core first: both the stack and the server set up libosip2's process-wide
        // parser tables, which must happen before the server's thread starts.
        startCore();
        prepare_server_parser();
        std::string error;
        ASSERT_TRUE(server_.start(0, "127.0.0.1", &error)) << error;
    }

    void TearDown() override {
        callcore_uninit(&core_);
        callcore_clear_media_engine();
        server_.stop();
        EXPECT_EQ(server_.violations(), std::vector<std::string>{})
            << "what a strict server would have refused";
    }

    virtual ua::Config stackConfig() { return netphone::test::shortCallCoreTimers(); }
    // The stack's own clock (its refreshes, the wait before a re-INVITE that met a 491 goes
    // again) on the sandbox's manual clock, for a fixture whose stackConfig returns it.
    ua::Config drivenStackConfig() {
        ua::Config config = netphone::test::shortCallCoreTimers();
        config.clock = [clock = sandbox_.clock()] { return clock->now(); };
        return config;
    }
    // Iterates the core while that clock runs fast, so a re-INVITE that met a 491 goes again
    // at once.
    bool iterateDrivenUntil(const std::function<bool()>& condition,
                            std::chrono::milliseconds timeout = kWait) {
        return iterateUntil(
            [&] {
                sandbox_.clock()->advance(std::chrono::milliseconds(100));
                return condition();
            },
            timeout);
    }

    // Settings for the core's configuration file; empty: no file, every default.
    virtual std::string configText() { return {}; }

    void startCore() {
        CallCoreCallbacks callbacks;
        callbacks.display_status = [this](CallCore*, const char* text, int code) {
            std::lock_guard lock(mutex_);
            statuses_.push_back({text, code});
        };
        callbacks.call_state_changed = [this](CallCore*, CoreCall*, int state, const char*) {
            std::lock_guard lock(mutex_);
            callStates_.push_back(state);
        };
        callbacks.registration_state_changed = [this](CallCore*, CoreProxyConfig*, int state,
                                                      const char* message) {
            std::lock_guard lock(mutex_);
            registrationStates_.push_back({message ? message : "", state});
        };
        // Which audio ports another program holds is the test's to say, not the machine's
        // (other programs on it may hold the default ones at any moment).
        core_.hold_audio_ports = [this](int rtpPort) -> std::optional<RtpPortPair> {
            std::lock_guard lock(mutex_);
            if (takenAudioPorts_.count(rtpPort) != 0) return std::nullopt;
            return RtpPortPair(rtpPort);
        };
        std::string configPath;
        if (const std::string text = configText(); !text.empty()) {
            configPath = (sandbox_.root() / "core.ini").string();
            std::ofstream(configPath) << text;
        }
        ASSERT_EQ(
            callcore_init(&core_, &callbacks, configPath.c_str(), nullptr, nullptr, stackConfig()),
            0);
    }

    // Iterates the core, as its thread does, until the condition holds or time runs out.
    bool iterateUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = kWait) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            callcore_iterate(&core_);
            {
                CallCoreLock lock(core_.mutex());
                if (condition()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    bool iterateUntilStatus(const std::string& part) {
        return iterateUntil([&] { return hasStatus(part); });
    }

    bool hasStatus(const std::string& part) const {
        std::lock_guard lock(mutex_);
        for (const Status& status : statuses_)
            if (status.text.find(part) != std::string::npos) return true;
        return false;
    }

    std::vector<Status> statuses() const {
        std::lock_guard lock(mutex_);
        return statuses_;
    }
    // Statuses shown with a code other than 0 (those are the ones that become events).
    std::vector<Status> codedStatuses() const {
        std::vector<Status> result;
        for (const Status& status : statuses())
            if (status.code != 0) result.push_back(status);
        return result;
    }
    // (message, state) of every registration state change.
    std::vector<Status> registrationStates() const {
        std::lock_guard lock(mutex_);
        return registrationStates_;
    }
    std::vector<int> callStates() const {
        std::lock_guard lock(mutex_);
        return callStates_;
    }
    void clearStatuses() {
        std::lock_guard lock(mutex_);
        statuses_.clear();
        callStates_.clear();
        registrationStates_.clear();
    }

    // The client's re-INVITEs in the call of that Call-ID, each once (retransmissions left
    // out), in the order sent.
    std::vector<operator_sim::SipDatagramRecord> reInvitesOf(const std::string& callId) const {
        std::vector<operator_sim::SipDatagramRecord> found;
        for (const auto& invite : server_.transactionRequests("INVITE"))
            if (invite.callId == callId) found.push_back(invite);
        if (!found.empty()) found.erase(found.begin());  // the call's own INVITE
        return found;
    }

    // Our re-INVITE number `index` (from 0) of the call met a failure (a 491: its wait to go
    // again starts then): the ACK of that answer went, and the stack's pass that took it is over.
    bool reInviteRefusalTaken(const std::string& callId, std::size_t index) {
        if (!iterateUntil([&] { return reInvitesOf(callId).size() > index; })) return false;
        const int cseq = reInvitesOf(callId)[index].cseqNumber;
        const bool acknowledged = iterateUntil([&] {
            for (const auto& ack : server_.requests("ACK"))
                if (ack.callId == callId && ack.cseqNumber == cseq) return true;
            return false;
        });
        ua::StackLock taken(core_.sal->stack());
        return acknowledged;
    }

    std::string serverText() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    // The one account, as the session layer sets it up.
    int setAccount(const std::string& user, const std::string& password) {
        const std::string identity = "\"" + user + "\"<sip:" + user + "@" + serverText() + ">";
        const std::string proxy = "sip:" + serverText();
        return callcore_set_account(&core_, proxy.c_str(), identity.c_str(), user.c_str(),
                                    password.c_str(), "127.0.0.1", 0, true);
    }
    int registerState() { return callcore_get_register_state(&core_); }

    // The digest user name the client sends: the identity's user and host.
    static std::string digestUser(const std::string& user) { return user + "@127.0.0.1"; }

    bool registerAs(const std::string& user, const std::string& password) {
        server_.setAccount(digestUser(user), password);
        operator_sim::SipRegistrarSettings registrar;
        registrar.challenge = true;
        server_.setRegistrar(registrar);
        if (setAccount(user, password) != 0) return false;
        return iterateUntil([&] { return registerState() == ProxyRegisterOk; });
    }

    netphone::test::TestSandbox sandbox_;
    corebasetest::CoreLogLines log_;
    netphone::test::FakeMediaEngine engine_;
    operator_sim::SipServer server_;
    CallCore core_;
    mutable std::mutex mutex_;
    std::vector<Status> statuses_;
    std::vector<int> callStates_;
    std::vector<Status> registrationStates_;
    std::set<int> takenAudioPorts_;  // RTP ports the core is told another program holds
};

}  // namespace coretest
