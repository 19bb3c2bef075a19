// SIP messages handled per second by the user agent: the local operator floods wrapped
// OPTIONS at it over loopback; each one is received, unwrapped, parsed, given a server
// transaction and raised as an event, and the event's reader answers it 200 (which the stack
// sends wrapped through the same transaction).
//
// OptionsFloodFixed runs a fixed number of messages for an instruction count:
//   valgrind --tool=callgrind --toggle-collect='ua::Engine::pass()' \
//            --toggle-collect='ua::Engine::sendAnswer(*' \
//            bench/sip_messages/sip_messages_bench --benchmark_filter=OptionsFloodFixed
// counts the user agent's instructions alone (not the flooding server's, in the same process)
// and prints them per message (instructions_per_message).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/CallgrindDump.h"
#include "tools/operator_sim/sip/SimMessage.h"
#include "tools/operator_sim/sip/SimWireCodec.h"
#include "tools/operator_sim/sip/SipServer.h"
#include "voip/signalling/ua/Engine.h"

namespace {

constexpr int kBatch = 64;

ua::Config bench_config() {
    ua::Config config;
    // Answered server transactions linger for 64 * T1 to absorb retransmissions; a short T1
    // keeps the flood's finished transactions from piling up over the run.
    config.t1Ms = 10;
    config.t4Ms = 50;
    config.randomSeed = 1;
    return config;
}

class Environment {
public:
    Environment() : engine_(bench_config()) {
        // The local server initialises libosip2's process-wide parser tables again on its
        // first parse: done here, before any thread parses.
        operator_sim::SimMessage prepared("");
        server_.setRecordLimit(256);
        if (!server_.start(0, "127.0.0.1") || engine_.listen("127.0.0.1", 0) != 0) std::abort();
    }
    ~Environment() {
        engine_.quit();
        server_.stop();
    }
    ua::Engine& engine() { return engine_; }
    operator_sim::SipServer& server() { return server_; }

    // A wrapped OPTIONS with its own branch and Call-ID.
    std::vector<std::uint8_t> nextOptions() {
        const std::string serial = std::to_string(++serial_);
        const std::string text =
            "OPTIONS sip:13800138000@127.0.0.1:" + std::to_string(engine_.boundPort()) +
            " SIP/2.0\r\n"
            "Via: SIP/2.0/UDP 127.0.0.1:" +
            std::to_string(server_.port()) + ";branch=z9hG4bKflood" + serial +
            "\r\n"
            "From: <sip:operator@127.0.0.1>;tag=f" +
            serial +
            "\r\n"
            "To: <sip:13800138000@127.0.0.1>\r\n"
            "Call-ID: flood-" +
            serial +
            "@127.0.0.1\r\n"
            "CSeq: 1 OPTIONS\r\n"
            "Max-Forwards: 70\r\n"
            "User-Agent: operator_sim\r\n"
            "Accept: application/sdp\r\n"
            "Content-Length: 0\r\n\r\n";
        return operator_sim::SimWireCodec::wrap(text);
    }

private:
    operator_sim::SipServer server_;
    ua::Engine engine_;
    long long serial_ = 0;
};

Environment& environment() {
    static Environment instance;
    return instance;
}

void OptionsFlood(benchmark::State& state) {
    Environment& env = environment();
    const int port = env.engine().boundPort();
    std::vector<std::vector<std::uint8_t>> batch(kBatch);
    long long handled = 0;
    bench_support::callgrindStart();
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& datagram : batch) datagram = env.nextOptions();
        state.ResumeTiming();
        for (const auto& datagram : batch) env.server().sendBytes(datagram, "127.0.0.1", port);
        for (int i = 0; i < kBatch; ++i) {
            ua::EventPtr event = env.engine().waitEvent(2, 0);
            if (!event) {
                state.SkipWithError("a message was not handled");
                return;
            }
            if (event->type != ua::EventMessageNew ||
                env.engine().sendAnswer(event->tid, 200, nullptr) != 0) {
                state.SkipWithError("unexpected event");
                return;
            }
            ++handled;
        }
    }
    const std::optional<std::uint64_t> instructions = bench_support::callgrindDump("flood");
    state.SetItemsProcessed(handled);
    state.counters["messages"] = static_cast<double>(handled);
    if (instructions && handled > 0)
        state.counters["instructions_per_message"] =
            static_cast<double>(*instructions) / static_cast<double>(handled);
}

BENCHMARK(OptionsFlood)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(OptionsFlood)
    ->Name("OptionsFloodFixed")
    ->Iterations(100)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
