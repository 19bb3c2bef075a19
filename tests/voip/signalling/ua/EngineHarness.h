#pragma once
// An engine listening on loopback beside a local operator SIP server, with short timers and
// every trace line captured.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/ShortStackTimers.h"
#include "tools/operator_sim/sip/SimMessage.h"
#include "voip/signalling/ua/FlowLog.h"
#include "tools/operator_sim/sip/SipServer.h"
#include "voip/signalling/ua/Engine.h"

namespace ua_test {

// An audio offer of G.729 alone, as the client makes, for the calls the tests place.
constexpr const char* kG729Offer =
    "v=0\r\n"
    "o=- 1 1 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "c=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\n"
    "m=audio 7078 RTP/AVP 18\r\n"
    "a=rtpmap:18 G729/8000\r\n";

struct TraceLine {
    int level;
    std::string text;
};

class TraceCapture {
public:
    ua::TraceSink sink() {
        return [this](int level, const std::string& line) {
            std::lock_guard<std::mutex> guard(mutex_);
            lines_.push_back({level, line});
        };
    }
    std::vector<TraceLine> lines() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }
    bool contains(const std::string& text) const {
        for (const TraceLine& line : lines()) {
            if (line.text.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::size_t count(const std::string& text) const {
        std::size_t n = 0;
        for (const TraceLine& line : lines()) n += line.text.find(text) != std::string::npos;
        return n;
    }
    std::string all() const {
        std::string text;
        for (const TraceLine& line : lines()) text += line.text;
        return text;
    }

private:
    mutable std::mutex mutex_;
    std::vector<TraceLine> lines_;
};

class EngineHarness {
public:
    explicit EngineHarness(ua::Config config = netphone::test::shortUserAgentTimers()) : engine(config) {
        engine.setTraceSink(trace.sink());
        // libosip2's parser tables are process-wide and the local server initialises them
        // again on its first parse: get that done before any thread parses.
        operator_sim::SimMessage prepared("");
    }
    ~EngineHarness() {
        engine.quit();
        server.stop();
        EXPECT_EQ(server.violations(), std::vector<std::string>{})
            << "what a strict server would have refused";
    }

    bool start() {
        return server.start(0, "127.0.0.1") && engine.listen("127.0.0.1", 0) == 0;
    }
    std::string serverUri() const { return server.uri(); }
    std::string identity() const { return "<sip:13800138000@127.0.0.1:" + std::to_string(server.port()) + ">"; }
    // An outgoing call to 10086 through the server, offering G.729 alone: its call id, or -1
    // when the INVITE could not be built.
    int placeCall() {
        ua::MessagePtr invite;
        const std::string callee = "<sip:10086@127.0.0.1:" + std::to_string(server.port()) + ">";
        if (engine.callBuildInitialInvite(invite, callee, identity(), "", "Phone call") != 0) return -1;
        osip_message_set_content_type(invite.get(), "application/sdp");
        osip_message_set_body(invite.get(), kG729Offer, std::strlen(kG729Offer));
        return engine.callSendInitialInvite(std::move(invite));
    }

    // Next event, waiting up to the timeout.
    ua::EventPtr nextEvent(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return engine.waitEvent(static_cast<int>(timeout.count() / 1000),
                                static_cast<int>(timeout.count() % 1000));
    }

    // The next event of that type; events of other types met on the way are kept in
    // `skipped`. Null when none comes in time.
    ua::EventPtr nextEventOfType(int type, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            ua::EventPtr event = nextEvent(std::max(left, std::chrono::milliseconds(1)));
            if (!event) return nullptr;
            if (event->type == type) return event;
            skipped.push_back(std::move(event));
        }
        return nullptr;
    }
    // Events of that type among the skipped ones and those still queued (drained).
    int countEvents(int type) {
        while (ua::EventPtr event = nextEvent(std::chrono::milliseconds(0))) {
            skipped.push_back(std::move(event));
        }
        int count = 0;
        for (const auto& event : skipped) count += event->type == type;
        return count;
    }

    operator_sim::SipServer server;
    TraceCapture trace;
    ua::Engine engine;
    std::vector<ua::EventPtr> skipped;
};

// The call-flow log once it reads `expected`, or as it stands when the timeout ran out. The
// engine adds a sent message's entry just after the datagram left, so the peer may have it
// before the entry is there.
inline std::string flow_log_once(const std::string& expected,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string text = ua::flow_log_text();
    while (text != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        text = ua::flow_log_text();
    }
    return text;
}

// A request from the local server to the engine, for the engine's test user.
inline operator_sim::SipOutgoingRequest to_engine(const EngineHarness& h,
                                                  const std::string& method) {
    operator_sim::SipOutgoingRequest request;
    request.method = method;
    request.host = "127.0.0.1";
    request.port = h.engine.boundPort();
    request.user = "13800138000";
    return request;
}

// A request of the server's own (not an answer) reaches the layer above: the stack hears that
// server.
inline bool heard_from(EngineHarness& h, operator_sim::SipServer& server,
                       std::chrono::milliseconds within = std::chrono::seconds(2)) {
    if (!server.sendRequest(to_engine(h, "OPTIONS")).sent) return false;
    ua::EventPtr event = h.nextEventOfType(ua::EventMessageNew, within);
    return event && event->request && event->request->sip_method != nullptr &&
           std::string(event->request->sip_method) == "OPTIONS";
}

// The same, asked again for up to 2 s: a look-up's answer that makes the server known is taken
// on the stack's thread a moment after the look-up ends.
inline bool heard_from_soon(EngineHarness& h, operator_sim::SipServer& server) {
    for (int tries = 0; tries < 10; ++tries)
        if (heard_from(h, server, std::chrono::milliseconds(200))) return true;
    return false;
}

// Status of the answer an event carries; 0 when it carries none (a time-out, or no event).
inline int status_of(const ua::EventPtr& event) {
    return event && event->response ? event->response->status_code : 0;
}

// Value of the first header of that name in a message text ("" when absent).
inline std::string wire_header(const std::string& text, const std::string& name) {
    const std::string key = "\r\n" + name + ": ";
    const std::size_t start = text.find(key);
    if (start == std::string::npos) return {};
    const std::size_t value = start + key.size();
    return text.substr(value, text.find("\r\n", value) - value);
}

} // namespace ua_test
