// A whole call on loopback: the soft phone with the real media engine on a file audio device
// and our SIP user agent in this process, the operator's SIP server and its RTP peer in a
// process of their own (forked before anything in this one starts a thread), so the figures
// of this process are the client's alone.
//   CallSetUp/<codec>: from the INVITE (sp_call_phone) until media flows both ways (the
//     operator's peer and the client's playout both have packets/speech).
//   MediaStart/<codec>: from the operator's 200 OK leaving until the client's first RTP
//     packet arrives (the answer points the media at a plain socket of the operator's);
//     counter first_voice_ms: the same until the first packet carrying the codec's audio
//     (not a comfort-noise packet).
//   Idle: the client registered without a call, the SIP stack on its own timers (not the
//     shortened ones of the other rigs); counters: CPU milliseconds per second and wake-ups
//     (voluntary context switches of every thread of this process, the operator being in its
//     own) per second, over IDLE_BENCH_SECONDS (default 10) after the start has settled.
//   CallSecond/<codec>: one call of a few seconds; counters: the client's CPU milliseconds per
//     second of call, the same for its parts measured afterwards in this process (codec
//     encode+decode, audio processing of both directions, RTP datagrams both ways) and the
//     ratio of the two; the resident memory during the call. Under callgrind
//       valgrind --tool=callgrind call_bench --benchmark_filter=CallSecond
//     it also counts instructions: the client's (every thread) per second of talking
//     (instructions_per_call_s, from the dump marked "talk", callgrind.out.<pid>.N), its
//     parts' per second of call over CALL_BENCH_PART_SECONDS (default 5; the dump marked
//     "parts") and the ratio of the two (instruction_ratio_to_parts).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/CallgrindDump.h"
#include "bench/support/VoiceCallParts.h"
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
const std::string kUser = "8613800000088";
const std::string kPassword = "bench-pw";

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step = 1ms) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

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

// The codec and the telephone events at its clock rate, numbered as the client offers them.
std::string answerSdp(int port, int payload) {
    const bool g729 = payload == 18;
    const std::string codec = g729 ? "G729/8000" : "SILK/16000";
    const std::string events = g729 ? "101" : "96";
    const std::string eventRate = g729 ? "8000" : "16000";
    return "v=0\r\no=operator 1 1 IN IP4 127.0.0.1\r\ns=call\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           "m=audio " +
           std::to_string(port) + " RTP/AVP " + std::to_string(payload) + " " + events +
           "\r\na=rtpmap:" + std::to_string(payload) + " " + codec + "\r\na=rtpmap:" + events +
           " telephone-event/" + eventRate + "\r\n";
}

// ---- the operator's process ----

// A plain UDP socket that notes when its first datagram came.
class FirstPacketSocket {
public:
    FirstPacketSocket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(freePortPair()));
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t length = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
        timeval wait{0, 50000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        thread_ = std::thread([this] { run(); });
    }
    ~FirstPacketSocket() {
        running_ = false;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    void reset() {
        std::lock_guard lock(mutex_);
        first_.reset();
        firstVoice_.reset();
    }
    std::optional<Clock::time_point> first() {
        std::lock_guard lock(mutex_);
        return first_;
    }
    std::optional<Clock::time_point> firstVoice() {
        std::lock_guard lock(mutex_);
        return firstVoice_;
    }

private:
    // A comfort-noise packet: payload type 13 in a plain RTP header, or a datagram no longer
    // than one (12 header bytes and the noise level) in any other.
    static bool comfortNoise(const std::uint8_t* datagram, ssize_t length) {
        if (length >= 12 && (datagram[0] >> 6) == 2) return (datagram[1] & 0x7f) == 13;
        return length <= 13;
    }
    void run() {
        std::uint8_t buffer[2048];
        while (running_) {
            const ssize_t length = ::recv(fd_, buffer, sizeof buffer, 0);
            if (length > 0) {
                const auto now = Clock::now();
                std::lock_guard lock(mutex_);
                if (!first_) first_ = now;
                if (!firstVoice_ && !comfortNoise(buffer, length)) firstVoice_ = now;
            }
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{true};
    std::mutex mutex_;
    std::optional<Clock::time_point> first_;
    std::optional<Clock::time_point> firstVoice_;
    std::thread thread_;
};

// The operator's side, answering one line per command from the bench:
//   start                  -> <SIP port>
//   answer <payload> voice|socket -> ok   (how the next calls are answered)
//   media                  -> 1 <Call-ID> once a call's media reaches the operator's peer, else 0
//   start-delay            -> <us> <voice us> <Call-ID> from the 200 OK to the first packet
//                             at the socket and to the first carrying voice (socket answers),
//                             else -
//   end <Call-ID>          -> 1 once the call's media ended, else 0
class OperatorSide {
public:
    std::string handle(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "start") return start();
        if (command == "answer") {
            int payload = 0;
            std::string mode;
            in >> payload >> mode;
            answer(payload, mode == "socket");
            return "ok";
        }
        if (command == "media") return media();
        if (command == "start-delay") return startDelay();
        if (command == "end") {
            std::string callId;
            in >> callId;
            const bool ended =
                server_.waitForDialogState(callId, operator_sim::SipDialogState::Terminated, 10s) &&
                (toSocket_ || bridge_->waitForEnd(callId, 10s));
            return ended ? "1" : "0";
        }
        return "?";
    }
    void stop() {
        if (bridge_) bridge_->stop();
        server_.stop();
    }

private:
    std::string start() {
        if (bridge_) return std::to_string(server_.port());  // a later rig: already running
        operator_sim::SimMessage warmUp("OPTIONS sip:x SIP/2.0\r\n\r\n");
        if (!server_.start(0, "127.0.0.1")) return "0";
        server_.setAccount(kUser + "@127.0.0.1", kPassword);
        operator_sim::CallMediaOptions media;
        media.peer.playWav = kDataDir + "/voice/speech8k.wav";
        media.route.advertise = [this](const operator_sim::RtpPeer& peer) {
            advertised_ = peer.rtpPort();
            return operator_sim::MediaEndpoint{"127.0.0.1", peer.rtpPort()};
        };
        bridge_ = std::make_unique<operator_sim::CallMediaBridge>(server_, media);
        if (!bridge_->start()) return "0";
        return std::to_string(server_.port());
    }
    // The operator's peer for the next call waits at a new port: the answer follows it.
    void answer(int payload, bool toSocket) {
        toSocket_ = toSocket;
        socket_.reset();
        operator_sim::SipScript answers;
        operator_sim::SipAnswerScript trying, ringing, ok;
        trying.status = 100;
        ringing.status = 180;
        ok.status = 200;
        ok.body = answerSdp(toSocket ? socket_.port() : advertised_.load(), payload);
        answers.answers = {trying, ringing, ok};
        server_.clearScripts();
        server_.scriptAlways("INVITE", answers);
    }
    std::string media() {
        for (const auto& dialog : server_.dialogs()) {
            auto r = bridge_->call(dialog.callId);
            if (r && r->started && !r->ended && r->peer && r->peer->packetsReceived() > 0)
                return "1 " + r->callId;
        }
        return "0";
    }
    std::string startDelay() {
        const auto first = socket_.first();
        const auto firstVoice = socket_.firstVoice();
        if (!first || !firstVoice) return "-";
        std::optional<operator_sim::SipDatagramRecord> ok;
        for (const auto& sent : server_.sentDatagrams())
            if (sent.status == 200 && sent.cseqMethod == "INVITE" && sent.receivedAt <= *first)
                ok = sent;
        if (!ok) return "-";
        const auto us = [&](Clock::time_point t) {
            return std::chrono::duration_cast<std::chrono::microseconds>(t - ok->receivedAt).count();
        };
        return std::to_string(us(*first)) + " " + std::to_string(us(*firstVoice)) + " " + ok->callId;
    }

    operator_sim::SipServer server_;
    std::unique_ptr<operator_sim::CallMediaBridge> bridge_;
    std::atomic<int> advertised_{0};
    bool toSocket_ = false;
    FirstPacketSocket socket_;
};

void serveOperator(FILE* in, FILE* out) {
    OperatorSide side;
    char line[512];
    while (std::fgets(line, sizeof line, in) != nullptr) {
        std::string command(line);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        std::fprintf(out, "%s\n", side.handle(command).c_str());
        std::fflush(out);
    }
    side.stop();
}

bool singleThreaded() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8) == 1;
    return false;
}

// The operator's process, forked on first use while this process still has one thread; it
// ends when the bench closes its pipe.
class OperatorProcess {
public:
    static OperatorProcess& shared() {
        static OperatorProcess process;
        return process;
    }
    bool ok() const { return toChild_ != nullptr; }
    std::string ask(const std::string& command) {
        std::lock_guard lock(mutex_);
        if (!ok()) return "";
        std::fprintf(toChild_, "%s\n", command.c_str());
        std::fflush(toChild_);
        char line[512];
        if (std::fgets(line, sizeof line, fromChild_) == nullptr) return "";
        std::string answer(line);
        while (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    }

private:
    OperatorProcess() {
        if (!singleThreaded()) {
            // On std::cerr: the process's standard error holds the client's log.
            std::cerr << "call_bench: the operator must be forked before any thread\n";
            return;
        }
        int down[2];
        int up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(down[1]);
            ::close(up[0]);
            FILE* in = ::fdopen(down[0], "r");
            FILE* out = ::fdopen(up[1], "w");
            serveOperator(in, out);
            std::fflush(out);
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        if (pid_ < 0) return;
        toChild_ = ::fdopen(down[1], "w");
        fromChild_ = ::fdopen(up[0], "r");
    }
    ~OperatorProcess() {
        if (toChild_ != nullptr) std::fclose(toChild_);
        if (fromChild_ != nullptr) std::fclose(fromChild_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    std::mutex mutex_;
    pid_t pid_ = -1;
    FILE* toChild_ = nullptr;
    FILE* fromChild_ = nullptr;
};

// ---- the client ----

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

// The soft phone registered at the operator's process, whose calls are answered with one
// codec, the media going to its voice peer or (socket) to a plain socket.
class CallRig {
public:
    // shortTimers: the SIP stack's timers shortened (retransmissions, idle waits) so that
    // calls come and go quickly; off for figures of an idle client.
    CallRig(int payload, bool toSocket, bool shortTimers = true) : payload_(payload), toSocket_(toSocket) {
        OperatorProcess& op = OperatorProcess::shared();  // first: before any thread here
        const int sipPort = op.ok() ? std::atoi(op.ask("start").c_str()) : 0;
        SoftPhoneController::share().reset();
        SessionLibrary::shared().reset();
        core_process_state_reset();
        const int port = freePortPair();
        voice::AudioDeviceFactory::setMaker([] {
            voice::FileAudioDevice::Options device;
            device.pacing = voice::Pacing::Paced;
            device.microphoneWav = kDataDir + "/voice/speech16k.wav";
            device.loopMicrophone = true;
            device.keepPlayout = false;
            return std::make_unique<CountingDevice>(std::move(device));
        });
        SessionLibrary::shared().setCoreFactory([port, shortTimers] {
            ua::Config config;
            if (shortTimers) {
                config.t1Ms = 50;
                config.t4Ms = 200;
                config.idleWaitMs = 20;
                config.refreshWaitMs = 20;
            }
            return std::make_shared<PortPinnedCore>(config, port);
        });
        SoftPhoneController& phone = SoftPhoneController::share();
        phone.setMediaEngineFactory([port] { return std::make_unique<PortPinnedEngine>(port); });
        phone.setDelegate(events_);
        phone.setPlatform("linux");
        phone.setName("netphone");
        phone.setVersion("1.0");
        ok_ = sipPort > 0 && phone.sp_start() == 0 &&
              waitUntil([&] { return events_->seenSince(0, 0, 0); }, 5s);
        scriptAnswer();
        phone.setServer_addr("127.0.0.1:" + std::to_string(sipPort));
        phone.setUserId(kUser);
        phone.setUserPwd(kPassword);
        ok_ = ok_ && phone.sp_register_login() == 0 &&
              waitUntil([] { return SoftPhoneController::share().sp_is_registered(); }, 5s);
    }
    ~CallRig() {
        SoftPhoneController::share().reset();
        SessionLibrary::shared().reset();
        qx_media_engine::Conductor::ResetForTests();
        qx_media_engine::SardoEngine::ResetForTests();
        voice::AudioDeviceFactory::setMaker(nullptr);
    }
    bool ok() const { return ok_; }

    // Places a call and waits until media flows both ways; the time it took, or a negative
    // duration on failure.
    std::chrono::duration<double> call() {
        const std::uint64_t loudBefore = g_loudPlayout.load();
        const auto start = Clock::now();
        if (SoftPhoneController::share().sp_call_phone("13800138000") != 0) return -1s;
        bool flowing = waitUntil(
            [&] {
                const std::string media = OperatorProcess::shared().ask("media");
                if (media.rfind("1 ", 0) != 0) return false;
                callId_ = media.substr(2);
                return g_loudPlayout.load() > loudBefore;
            },
            10s);
        if (!flowing) return -1s;
        return Clock::now() - start;
    }
    // Places a call answered towards the operator's socket; the time from the 200 OK to the
    // first RTP packet there, or a negative duration; `voice`: to the first carrying voice.
    std::chrono::duration<double> mediaStart(std::chrono::duration<double>& voice) {
        if (SoftPhoneController::share().sp_call_phone("13800138000") != 0) return -1s;
        std::string delay;
        if (!waitUntil(
                [&] {
                    delay = OperatorProcess::shared().ask("start-delay");
                    return delay != "-";
                },
                10s))
            return -1s;
        std::istringstream in(delay);
        long long us = 0, voiceUs = 0;
        in >> us >> voiceUs >> callId_;
        voice = std::chrono::microseconds(voiceUs);
        return std::chrono::microseconds(us);
    }
    bool hangUp() {
        const auto mark = events_->mark();
        SoftPhoneController::share().sp_hangup_call();
        const bool ended = waitUntil([&] { return events_->seenSince(mark, 5, 1); }, 10s) &&
                           OperatorProcess::shared().ask("end " + callId_) == "1";
        scriptAnswer();
        return ended;
    }

private:
    void scriptAnswer() {
        OperatorProcess::shared().ask("answer " + std::to_string(payload_) +
                                      (toSocket_ ? " socket" : " voice"));
    }

    std::shared_ptr<Events> events_ = std::make_shared<Events>();
    int payload_;
    bool toSocket_;
    bool ok_ = false;
    std::string callId_;
};

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Voluntary context switches of every thread of this process so far: each is a wait ended
// by a wake-up. The involuntary ones are other programs taking the core: they grow with the
// machine's load, not with the client, and the measuring scripts leave them out too.
std::uint64_t processWakeUps() {
    std::uint64_t total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stoull(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int secondsFromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

const voice::CodecTableRow& rowFor(int payload) {
    return *bench_support::codecRow(payload == 18 ? "G729" : "SILK");
}

void CallSetUp(benchmark::State& state) {
    CallRig rig(static_cast<int>(state.range(0)), false);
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

void MediaStart(benchmark::State& state) {
    CallRig rig(static_cast<int>(state.range(0)), true);
    if (!rig.ok()) {
        state.SkipWithError("the rig did not come up");
        return;
    }
    double voiceSeconds = 0;
    for (auto _ : state) {
        std::chrono::duration<double> voice{};
        const auto took = rig.mediaStart(voice);
        if (took.count() < 0) {
            state.SkipWithError("no media");
            return;
        }
        state.SetIterationTime(took.count());
        voiceSeconds += voice.count();
        if (!rig.hangUp()) {
            state.SkipWithError("no hang-up");
            return;
        }
    }
    state.counters["first_voice_ms"] =
        benchmark::Counter(1000.0 * voiceSeconds, benchmark::Counter::kAvgIterations);
}

void Idle(benchmark::State& state) {
    const int seconds = secondsFromEnvironment("IDLE_BENCH_SECONDS", 10);
    CallRig rig(18, false, /*shortTimers=*/false);
    if (!rig.ok()) {
        state.SkipWithError("the rig did not come up");
        return;
    }
    // The start settles: the registration's answers, the core's first seconds (it subscribes
    // to its friends 3 s after the network came up).
    std::this_thread::sleep_for(5s);
    double cpu = 0, waited = 0;
    std::uint64_t wakeUps = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds();
        const std::uint64_t wakeUpsStart = processWakeUps();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        wakeUps += processWakeUps() - wakeUpsStart;
        cpu += processCpuSeconds() - cpuStart;
        waited += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["idle_cpu_ms_per_s"] = 1000.0 * cpu / waited;
    // The bench's own sleeping thread counts one wake-up per period; it is taken off.
    state.counters["idle_wakeups_per_s"] =
        (static_cast<double>(wakeUps) - static_cast<double>(state.iterations())) / waited;
}

void CallSecond(benchmark::State& state) {
    const int seconds = secondsFromEnvironment("CALL_BENCH_SECONDS", 5);
    const int partSeconds = secondsFromEnvironment("CALL_BENCH_PART_SECONDS", 5);
    const int payload = static_cast<int>(state.range(0));
    CallRig rig(payload, false);
    if (!rig.ok()) {
        state.SkipWithError("the rig did not come up");
        return;
    }
    const double residentBefore = residentMiB();
    double cpu = 0, talked = 0, residentDuring = 0;
    bench_support::CallPartsCost parts;
    std::optional<std::uint64_t> talkInstructions, partInstructions;
    for (auto _ : state) {
        if (rig.call().count() < 0) {
            state.SkipWithError("no media");
            return;
        }
        const double cpuStart = processCpuSeconds();
        const auto talkStart = Clock::now();
        // Under callgrind the talking gets a dump of its own ("talk"): its instructions are
        // the client's, every thread.
        bench_support::callgrindStart();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        talkInstructions = bench_support::callgrindDump("talk");
        residentDuring = std::max(residentDuring, residentMiB());
        cpu += processCpuSeconds() - cpuStart;
        talked += std::chrono::duration<double>(Clock::now() - talkStart).count();
        if (!rig.hangUp()) {
            state.SkipWithError("no hang-up");
            return;
        }
        bench_support::callgrindStart();
        parts = bench_support::measureCallParts(rowFor(payload), partSeconds);
        partInstructions = bench_support::callgrindDump("parts");
    }
    const double clientMs = 1000.0 * cpu / talked;
    state.counters["cpu_ms_per_call_s"] = clientMs;
    state.counters["parts_ms_per_call_s"] = 1000.0 * parts.total();
    state.counters["parts_codec_ms"] = 1000.0 * parts.codec;
    state.counters["parts_apm_ms"] = 1000.0 * parts.processing;
    state.counters["parts_rtp_ms"] = 1000.0 * parts.rtp;
    state.counters["ratio_to_parts"] = parts.total() > 0 ? clientMs / (1000.0 * parts.total()) : 0;
    state.counters["rss_MiB_idle"] = residentBefore;
    state.counters["rss_MiB_in_call"] = residentDuring;
    if (talkInstructions && partInstructions && talked > 0 && partSeconds > 0) {
        const double perCallSecond = static_cast<double>(*talkInstructions) / talked;
        const double partsPerCallSecond = static_cast<double>(*partInstructions) / partSeconds;
        state.counters["instructions_per_call_s"] = perCallSecond;
        state.counters["parts_instructions_per_call_s"] = partsPerCallSecond;
        state.counters["instruction_ratio_to_parts"] = perCallSecond / partsPerCallSecond;
    }
}

BENCHMARK(CallSetUp)
    ->ArgName("payload")
    ->Arg(18)
    ->Arg(105)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(MediaStart)
    ->ArgName("payload")
    ->Arg(18)
    ->Arg(105)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(Idle)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(CallSecond)
    ->ArgName("payload")
    ->Arg(18)
    ->Arg(105)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
