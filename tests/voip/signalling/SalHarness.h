#pragma once
// A signalling context listening on loopback beside a local operator SIP server, with short
// stack timers and a callback table that records every call in order.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/ShortStackTimers.h"
#include "tools/operator_sim/sip/SimMessage.h"
#include "tools/operator_sim/sip/SipServer.h"
#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/Sal.h"

namespace saltest {

// One callback as the table saw it.
struct Callback {
    std::string name;
    SalOp* op = nullptr;
    int error = -1;          // SalCallError, or the registered flag, or SalReferStatus
    int reason = -1;         // SalCallReason
    std::string text = {};   // details, realm, peer, Refer-To, message text, event name
    std::string text2 = {};  // username, sender
    int code = 0;
};

class CallbackRecorder {
public:
    SalCallbackTable table() {
        SalCallbackTable t;
        auto op_only = [this](const char* name) {
            return [this, name](SalOp* op) { add({name, op}); };
        };
        t.call_received = op_only("call_received");
        t.call_ringing = op_only("call_ringing");
        t.call_accepted = op_only("call_accepted");
        t.call_ack = op_only("call_ack");
        t.call_updating = op_only("call_updating");
        t.call_released = op_only("call_released");
        t.vfu_request = op_only("vfu_request");
        t.ping_reply = op_only("ping_reply");
        t.call_terminated = [this](SalOp* op, const std::string& from, int code) {
            add({"call_terminated", op, -1, -1, from, "", code});
        };
        t.call_failure = [this](SalOp* op, SalCallError e, SalCallReason r, const std::string& d,
                                int code) {
            add({"call_failure", op, e, r, d, "", code});
        };
        t.call_update_failed = [this](SalOp* op, int status, const std::string& details) {
            add({"call_update_failed", op, -1, -1, details, "", status});
        };
        t.registration_failure = [this](SalOp* op, SalCallError e, SalCallReason r,
                                        const std::string& d, int code) {
            add({"registration_failure", op, e, r, d, "", code});
        };
        t.registration_success = [this](SalOp* op, bool registered) {
            add({"registration_success", op, registered ? 1 : 0});
        };
        t.auth_requested = [this](SalOp* op, const std::string& realm, const std::string& user) {
            add({"auth_requested", op, -1, -1, realm, user});
            if (onAuthRequested) onAuthRequested(op, realm, user);
        };
        t.auth_success = [this](SalOp* op, const std::string& realm, const std::string& user) {
            add({"auth_success", op, -1, -1, realm, user});
        };
        t.dtmf_received = [this](SalOp* op, char dtmf) {
            add({"dtmf_received", op, -1, -1, std::string(1, dtmf)});
        };
        // The recorder stands for a core that acts on every REFER.
        t.refer_received = [this](Sal*, SalOp* op, const std::string& referTo) {
            add({"refer_received", op, -1, -1, referTo});
            return true;
        };
        t.text_received = [this](Sal*, const std::string& from, const std::string& text) {
            add({"text_received", nullptr, -1, -1, text, from});
        };
        t.notify = [this](SalOp* op, const std::string& from, const std::string& event) {
            add({"notify", op, -1, -1, event, from});
        };
        t.notify_refer = [this](SalOp* op, SalReferStatus status) {
            add({"notify_refer", op, status});
        };
        t.notify_presence = [this](SalOp* op, bool terminated, int status, const std::string&) {
            add({"notify_presence", op, terminated ? 1 : 0, status});
        };
        t.subscribe_received = [this](SalOp* op, const std::string& from) {
            add({"subscribe_received", op, -1, -1, from});
        };
        t.subscribe_closed = [this](SalOp* op, const std::string& from) {
            add({"subscribe_closed", op, -1, -1, from});
        };
        return t;
    }

    std::vector<Callback> all() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Callback& c : all()) out.push_back(c.name);
        return out;
    }
    bool has(const std::string& name) const {
        for (const Callback& c : all())
            if (c.name == name) return true;
        return false;
    }
    // The last callback of that name (a default one when there is none).
    Callback last(const std::string& name) const {
        Callback found;
        for (const Callback& c : all())
            if (c.name == name) found = c;
        return found;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    // Called from inside auth_requested, as the call core answers it.
    std::function<void(SalOp*, const std::string&, const std::string&)> onAuthRequested;

private:
    void add(Callback c) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(c));
    }
    mutable std::mutex mutex_;
    std::vector<Callback> calls_;
};

class SalHarness {
public:
    explicit SalHarness(ua::Config config = netphone::test::shortSignallingTimers())
        : sal(sal_init(config)) {
        sal_set_callbacks(sal.get(), recorder.table());
        // The server and the stack each prepare libosip2's parser once, and preparing it
        // rewrites tables the other may be reading: both happen here, before any thread runs.
        operator_sim::SimMessage warmUp("OPTIONS sip:a@127.0.0.1 SIP/2.0\r\n\r\n");
    }
    ~SalHarness() {
        if (sal) sal_uninit(std::move(sal));
        server.stop();
        EXPECT_EQ(server.violations(), std::vector<std::string>{})
            << "what a strict server would have refused";
    }

    bool start() {
        return server.start(0, "127.0.0.1") &&
               sal_listen_port(sal.get(), "127.0.0.1", 0, SalTransportUDP, false) == 0;
    }
    std::string proxy() const { return server.uri(); }
    std::string identity(const std::string& user = "13800138000") const {
        return "<sip:" + user + "@127.0.0.1:" + std::to_string(server.port()) + ">";
    }
    int clientPort() { return sal_get_listening_port(sal.get()); }
    // A request the server sends to this client, as the operator addresses the subscriber.
    operator_sim::SipOutgoingRequest requestToClient(const std::string& method) {
        operator_sim::SipOutgoingRequest request;
        request.method = method;
        request.host = "127.0.0.1";
        request.port = clientPort();
        request.user = "13800138000";
        return request;
    }
    // Registers so that the server is the one this side knows as its operator; the recorder
    // is cleared afterwards so a test sees only what follows.
    void registerAtServer(SalOpPtr& op) {
        op = sal_op_new(sal.get());
        ASSERT_EQ(sal_register(op.get(), proxy(), identity(), 600), 0);
        ASSERT_TRUE(pumpUntilCallback("registration_success"));
        recorder.clear();
    }

    // Runs the event pump as the call core's iteration does until the condition holds.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            sal_process_event(sal.get());
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    bool pumpUntilCallback(const std::string& name,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return pumpUntil([&] { return recorder.has(name); }, timeout);
    }
    // Pumps for a while, for checks that something does not happen.
    void pumpFor(std::chrono::milliseconds duration) {
        pumpUntil([] { return false; }, duration);
    }

    operator_sim::SipServer server;
    CallbackRecorder recorder;
    SalPtr sal;
};

// An incoming call from the server, answered with `ours` and acknowledged; its operation (null
// when a step failed), its Call-ID in `callId`. The recorder is cleared behind it.
inline SalOp* answered_incoming_call(SalHarness& h, std::string& callId,
                                     SalMediaDescriptionPtr ours) {
    operator_sim::SipOutgoingRequest invite = h.requestToClient("INVITE");
    invite.withSdp = true;
    const auto sent = h.server.sendRequest(invite);
    callId = sent.callId;
    if (!sent.sent || !h.pumpUntilCallback("call_received")) return nullptr;
    SalOp* op = h.recorder.last("call_received").op;
    sal_call_set_local_media_description(op, std::move(ours));
    if (sal_call_accept(op) != 0 || !h.pumpUntilCallback("call_ack")) return nullptr;
    h.recorder.clear();
    return op;
}

}  // namespace saltest
