#pragma once
// An engine listening on loopback beside a local operator SIP server, with short timers and
// every trace line captured.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "tools/operator_sim/sip/SipServer.h"
#include "voip/signalling/ua/Engine.h"

namespace ua_test {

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

inline ua::Config short_timers() {
    ua::Config config;
    config.t1Ms = 10;    // transactions give up after 640 ms
    config.t4Ms = 50;
    config.keepAliveIntervalMs = 200;
    config.idleWaitMs = 20;
    return config;
}

class EngineHarness {
public:
    explicit EngineHarness(ua::Config config = short_timers()) : engine(config) {
        engine.setTraceSink(trace.sink());
    }
    ~EngineHarness() {
        engine.quit();
        server.stop();
    }

    bool start() {
        return server.start(0, "127.0.0.1") && engine.listen("127.0.0.1", 0) == 0;
    }
    std::string serverUri() const { return server.uri(); }
    std::string identity() const { return "<sip:13800138000@127.0.0.1:" + std::to_string(server.port()) + ">"; }

    // Next event, waiting up to the timeout.
    ua::EventPtr nextEvent(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return engine.waitEvent(static_cast<int>(timeout.count() / 1000),
                                static_cast<int>(timeout.count() % 1000));
    }

    operator_sim::SipServer server;
    TraceCapture trace;
    ua::Engine engine;
};

} // namespace ua_test
