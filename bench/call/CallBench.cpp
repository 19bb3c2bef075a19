// A whole call on loopback, in one process: the soft phone with the real media engine on a
// file audio device, our SIP user agent, the operator's SIP server and its RTP peer.
//   CallSetUp/<codec>: from the INVITE (sp_call_phone) until media flows both ways (the
//     operator's peer and the client's playout both have packets/speech).
//   CallSecond/<codec>: one call of a few seconds; counters: CPU seconds the process spent
//     per second of call (both ends: the client and the operator's peer), and the resident
//     memory during the call. For instruction counts run it under callgrind:
//       CALL_BENCH_SECONDS=5 valgrind --tool=callgrind call_bench
//         --benchmark_filter=CallSecond/payload:18
//     the dump marked "talk" (callgrind.out.<pid>.1) holds the talking alone.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/voice/AudioDeviceFactory.h"
#include "platform/voice/FileAudioDevice.h"
#include "tools/operator_sim/media/CallMediaBridge.h"
#include "tools/operator_sim/sip/SimMessage.h"
#include "tools/operator_sim/sip/SipServer.h"
#include "voip/media/Conductor.h"
#include "voip/media/SardoEngine.h"
#include "voip/signalling/core/CallCoreSession.h"
#include "voip/signalling/core/CoreMediaEngine.h"
#include "voip/signalling/session/SessionLibrary.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kDataDir = NETPHONE_BENCH_DATA_DIR;

int freePortPair() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), length);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
        ::close(fd);
        const int port = ntohs(addr.sin_port) & ~1;
        bool free = port != 0;
        for (int p : {port, port + 1}) {
            const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
            addr.sin_port = htons(static_cast<std::uint16_t>(p));
            free = free && ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(probe);
        }
        if (free) return port;
    }
    return 0;
}

class PortPinnedCore : public CallCoreSession {
public:
    PortPinnedCore(ua::Config config, int port) : CallCoreSession(config), port_(port) {}
    void init(DisplayStatus status) override {
        CallCoreSession::init(std::move(status));
        core().rtp_conf.audio_rtp_port = port_;
    }

private:
    int port_;
};

class PortPinnedEngine : public qx_media_engine::SardoEngine {
public:
    explicit PortPinnedEngine(int port) : port_(port) {}
    int StartAudio(const qx_media_engine::AudioStartParams* params) override {
        if (!params) return SardoEngine::StartAudio(params);
        qx_media_engine::AudioStartParams pinned = *params;
        if (pinned.localPort == 0) pinned.localPort = port_;
        return SardoEngine::StartAudio(&pinned);
    }

private:
    int port_;
};

class Events : public SoftPhoneControllerDelegate {
public:
    void softPhoneCallBack(int event, int state, const std::string&, int) override {
        std::lock_guard lock(mutex_);
        seen_.emplace_back(event, state);
    }
    std::size_t mark() {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }
    bool seenSince(std::size_t mark, int event, int state) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = mark; i < seen_.size(); ++i)
            if (seen_[i].first == event && seen_[i].second == state) return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<int, int>> seen_;
};

// Frames the client's loudspeaker played with sound in them (before the first packet the
// playout is digital silence).
std::atomic<std::uint64_t> g_loudPlayout{0};

// A microphone that speaks the fixture and a loudspeaker that only counts what it plays.
class CountingDevice : public voice::FileAudioDevice {
public:
    using FileAudioDevice::FileAudioDevice;

protected:
    void writeSpeaker(const int16_t* frame) override {
        int peak = 0;
        for (int i = 0; i < 160; ++i) peak = std::max(peak, std::abs(static_cast<int>(frame[i])));
        if (peak > 0) g_loudPlayout.fetch_add(1);
    }
};

std::string answerSdp(int port, int payload) {
    const std::string codec = payload == 18 ? "G729/8000" : "SILK/16000";
    return "v=0\r\no=operator 1 1 IN IP4 127.0.0.1\r\ns=call\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           "m=audio " +
           std::to_string(port) + " RTP/AVP " + std::to_string(payload) +
           " 101\r\na=rtpmap:" + std::to_string(payload) + " " + codec +
           "\r\na=rtpmap:101 telephone-event/8000\r\n";
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The soft phone registered at a local operator whose calls are answered with one codec.
class CallRig {
public:
    explicit CallRig(int payload) {
        SoftPhoneController::share().reset();
        SessionLibrary::shared().reset();
        core_process_state_reset();
        port_ = freePortPair();
        voice::AudioDeviceFactory::setMaker([] {
            voice::FileAudioDevice::Options device;
            device.pacing = voice::Pacing::Paced;
            device.microphoneWav = kDataDir + "/voice/speech16k.wav";
            device.loopMicrophone = true;
            device.keepPlayout = false;
            return std::make_unique<CountingDevice>(std::move(device));
        });
        const int port = port_;
        SessionLibrary::shared().setCoreFactory([port] {
            ua::Config config;
            config.t1Ms = 50;
            config.t4Ms = 200;
            config.idleWaitMs = 20;
            config.refreshWaitMs = 20;
            return std::make_shared<PortPinnedCore>(config, port);
        });
        SoftPhoneController& phone = SoftPhoneController::share();
        phone.setMediaEngineFactory([port] { return std::make_unique<PortPinnedEngine>(port); });
        phone.setDelegate(events_);
        phone.setPlatform("linux");
        phone.setName("netphone");
        phone.setVersion("1.0");
        ok_ = phone.sp_start() == 0 && waitUntil([&] { return events_->seenSince(0, 0, 0); }, 5s);

        operator_sim::SimMessage warmUp("OPTIONS sip:x SIP/2.0\r\n\r\n");
        ok_ = ok_ && server_.start(0, "127.0.0.1");
        server_.setAccount("8613800000088@127.0.0.1", "bench-pw");
        operator_sim::CallMediaOptions media;
        media.peer.playWav = kDataDir + "/voice/speech8k.wav";
        media.route.advertise = [this](const operator_sim::RtpPeer& peer) {
            advertised_ = peer.rtpPort();
            return operator_sim::MediaEndpoint{"127.0.0.1", peer.rtpPort()};
        };
        bridge_ = std::make_unique<operator_sim::CallMediaBridge>(server_, media);
        ok_ = ok_ && bridge_->start();
        scriptAnswer(payload);

        phone.setServer_addr("127.0.0.1:" + std::to_string(server_.port()));
        phone.setUserId("8613800000088");
        phone.setUserPwd("bench-pw");
        ok_ = ok_ && phone.sp_register_login() == 0 &&
              waitUntil([] { return SoftPhoneController::share().sp_is_registered(); }, 5s);
    }
    ~CallRig() {
        SoftPhoneController::share().reset();
        SessionLibrary::shared().reset();
        bridge_->stop();
        server_.stop();
        qx_media_engine::Conductor::ResetForTests();
        qx_media_engine::SardoEngine::ResetForTests();
        voice::AudioDeviceFactory::setMaker(nullptr);
    }
    bool ok() const { return ok_; }

    // The operator's peer for the next call waits at a new port: the answer follows it.
    void scriptAnswer(int payload) {
        payload_ = payload;
        operator_sim::SipScript answers;
        operator_sim::SipAnswerScript trying, ringing, ok;
        trying.status = 100;
        ringing.status = 180;
        ok.status = 200;
        ok.body = answerSdp(advertised_, payload);
        answers.answers = {trying, ringing, ok};
        server_.clearScripts();
        server_.scriptAlways("INVITE", answers);
    }

    // Places a call and waits until media flows both ways; the time it took, or a negative
    // duration on failure.
    std::chrono::duration<double> call() {
        const std::uint64_t loudBefore = g_loudPlayout.load();
        const auto start = Clock::now();
        if (SoftPhoneController::share().sp_call_phone("13800138000") != 0) return -1s;
        std::optional<operator_sim::CallMediaRecord> record;
        if (!waitUntil(
                [&] {
                    for (const auto& dialog : server_.dialogs()) {
                        auto r = bridge_->call(dialog.callId);
                        if (r && r->started && !r->ended) record = r;
                    }
                    return record && record->started && !record->ended && record->peer &&
                           record->peer->packetsReceived() > 0 && g_loudPlayout.load() > loudBefore;
                },
                10s))
            return -1s;
        const auto took = Clock::now() - start;
        callId_ = record->callId;
        return took;
    }
    bool hangUp() {
        const auto mark = events_->mark();
        SoftPhoneController::share().sp_hangup_call();
        const bool ended = waitUntil([&] { return events_->seenSince(mark, 5, 1); }, 10s) &&
                           bridge_->waitForEnd(callId_, 10s);
        scriptAnswer(payload_);
        return ended;
    }

private:
    std::shared_ptr<Events> events_ = std::make_shared<Events>();
    operator_sim::SipServer server_;
    std::unique_ptr<operator_sim::CallMediaBridge> bridge_;
    std::atomic<int> advertised_{0};
    int port_ = 0;
    int payload_ = 105;
    bool ok_ = false;
    std::string callId_;
};

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void CallSetUp(benchmark::State& state) {
    CallRig rig(static_cast<int>(state.range(0)));
    if (!rig.ok()) {
        state.SkipWithError("the rig did not come up");
        return;
    }
    for (auto _ : state) {
        const auto took = rig.call();
        if (took.count() < 0) {
            state.SkipWithError("no media");
            return;
        }
        state.SetIterationTime(took.count());
        if (!rig.hangUp()) {
            state.SkipWithError("no hang-up");
            return;
        }
    }
}

void CallSecond(benchmark::State& state) {
    const int seconds =
        std::getenv("CALL_BENCH_SECONDS") ? std::atoi(std::getenv("CALL_BENCH_SECONDS")) : 5;
    CallRig rig(static_cast<int>(state.range(0)));
    if (!rig.ok()) {
        state.SkipWithError("the rig did not come up");
        return;
    }
    const double residentBefore = residentMiB();
    double cpu = 0, talked = 0, residentDuring = 0;
    for (auto _ : state) {
        if (rig.call().count() < 0) {
            state.SkipWithError("no media");
            return;
        }
        const double cpuStart = processCpuSeconds();
        const auto talkStart = Clock::now();
        // Under callgrind the talking gets a dump of its own ("talk"): its instructions are
        // the call's, both ends, every thread.
        CALLGRIND_ZERO_STATS;
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        CALLGRIND_DUMP_STATS_AT("talk");
        residentDuring = std::max(residentDuring, residentMiB());
        cpu += processCpuSeconds() - cpuStart;
        talked += std::chrono::duration<double>(Clock::now() - talkStart).count();
        if (!rig.hangUp()) {
            state.SkipWithError("no hang-up");
            return;
        }
    }
    state.counters["cpu_ms_per_call_s"] = 1000.0 * cpu / talked;
    state.counters["rss_MiB_idle"] = residentBefore;
    state.counters["rss_MiB_in_call"] = residentDuring;
}

BENCHMARK(CallSetUp)
    ->ArgName("payload")
    ->Arg(18)
    ->Arg(105)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(CallSecond)
    ->ArgName("payload")
    ->Arg(18)
    ->Arg(105)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
