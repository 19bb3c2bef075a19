/*
 * Builds the end-to-end call harness. start() resets the shared phone, session library, call core
 * and engine state, then installs factories so the soft phone gets a file audio device and a call
 * core and media engine pinned to one free RTP port, starts the phone if asked, and brings up the
 * SIP server, an optional UDP relay and the operator's media bridge. registerAccount(), call(),
 * awaitAnsweredCall() and the hang-up methods drive the shared SoftPhoneController and poll the
 * observer's events and the server's dialog records, returning empty text or a reason.
 * awaitAnsweredCall() sets callId_, which later hang-up, media and dialog queries all follow.
 */
#include "tests/e2e/PhoneCallHarness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/voice/AudioDeviceFactory.h"
#include "platform/voice/FileAudioDevice.h"
#include "platform/voice/VoECodec.h"
#include "platform/voice/VoiceEngine.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/ShortStackTimers.h"
#include "tools/operator_sim/sip/SimMessage.h"
#include "voip/media/Conductor.h"
#include "voip/media/SardoEngine.h"
#include "voip/signalling/core/CallCoreSession.h"
#include "voip/signalling/core/CoreMediaEngine.h"
#include "voip/signalling/session/SessionLibrary.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using netphone::test::UdpRelay;

// Bounds the phone's Ready wait in start() and each wait in registration, answer and hang-up.
constexpr auto kWait = 10s;

// The call core offers this RTP port in its SDP (the application's is 15004 for every call).
class PortPinnedCore : public CallCoreSession {
public:
    PortPinnedCore(ua::Config config, int rtpPort)
        : CallCoreSession(std::move(config)), rtpPort_(rtpPort) {}
    // The base init runs first, so the pinned port is written into the core it has just set up.
    void init(DisplayStatus displayStatus) override {
        CallCoreSession::init(std::move(displayStatus));
        core().rtp_conf.audio_rtp_port = rtpPort_;
    }

private:
    int rtpPort_;
};

// The real engine, binding the test's port where the application's binds the default one.
// Echo control is off: the file device has no echo path, and both ends speak at once all the
// time, which an echo canceller takes for double talk and damps.
class PortPinnedEngine : public qx_media_engine::SardoEngine {
public:
    explicit PortPinnedEngine(int rtpPort) : rtpPort_(rtpPort) {}
    // The base engine's result is returned as it was; the voice-quality settings are applied after
    // it, whatever it was.
    int Init() override {
        const int result = SardoEngine::Init();
        qx_media_engine::VQEConfig vqe;
        vqe.bEcEnable = 0;
        vqe.bAgcEnable = 0;
        vqe.bNsEnable = 0;
        SetConfig(nullptr, nullptr, &vqe, nullptr);
        return result;
    }
    // A null params pointer goes through as it is; otherwise a copy is changed, so the caller's
    // struct stays untouched.
    int StartAudio(const qx_media_engine::AudioStartParams* params) override {
        if (!params) return SardoEngine::StartAudio(params);
        qx_media_engine::AudioStartParams pinned = *params;
        // Only an unset port (0) is replaced: with rtpPort_ 40000, localPort 0 becomes 40000,
        // while a caller's own 40010 is kept.
        if (pinned.localPort == 0) pinned.localPort = rtpPort_;
        return SardoEngine::StartAudio(&pinned);
    }

private:
    int rtpPort_;
};

// The operator's answer: the codec and the telephone events at its clock rate, numbered as
// our offer numbers them (RFC 4733 2.1: events share the codec's timestamps).
void resetProcessState() {
    // Called from start() and from the destructor, so each harness begins and ends with fresh
    // shared phone, session, core and engine state.
    SoftPhoneController::share().reset();
    SessionLibrary::shared().reset();
    core_process_state_reset();
    qx_media_engine::Conductor::ResetForTests();
    qx_media_engine::SardoEngine::ResetForTests();
}

}  // namespace

void PhoneObserver::softPhoneCallBack(int event, int state, const std::string& description,
                                      int reason) {
    // Callbacks come from the phone's threads while the test polls, so every access to the vectors
    // holds this mutex.
    std::lock_guard lock(mutex_);
    events_.push_back({event, state, description, reason});
}

void PhoneObserver::softPhoneReportWithLevel(int level, const std::string& detail,
                                             const std::string& summary) {
    std::lock_guard lock(mutex_);
    // A report of level 1 with summary "Call ended" is stored as "1 Call ended"; its detail goes
    // at the same index of reportDetails_.
    reports_.push_back(std::to_string(level) + " " + summary);
    reportDetails_.push_back(detail);
}

// Returns a copy, so the caller can read it without holding the lock.
std::vector<PhoneEvent> PhoneObserver::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> PhoneObserver::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

std::vector<std::string> PhoneObserver::reportDetails() const {
    std::lock_guard lock(mutex_);
    return reportDetails_;
}

// Searches the whole history: a pair recorded once stays seen for the observer's lifetime.
bool PhoneObserver::seen(int event, int state) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : events_)
        if (e.event == event && e.state == state) return true;
    return false;
}

std::string voiceFixture(const char* name) {
    // The environment variable overrides the build-time directory: NETPHONE_TEST_DATA=/data gives
    // /data/voice/speech16k.wav.
    const char* root = std::getenv("NETPHONE_TEST_DATA");
    return std::string(root ? root : E2E_TEST_DATA_DIR) + "/voice/" + name;
}

std::vector<std::int16_t> readWav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    // Samples are interleaved, frames times channels; a file that fails to open gives an empty
    // vector.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

PhoneCallHarness::PhoneCallHarness(HarnessOptions options) : options_(options) {}

PhoneCallHarness::~PhoneCallHarness() {
    // The phone state is reset before the bridge and server stop; bridge_ is null when start()
    // returned before creating it.
    resetProcessState();
    if (bridge_) bridge_->stop();
    server_.stop();
    // Clears the device maker so a later phone in this process does not get this harness's file
    // device.
    voice::AudioDeviceFactory::setMaker(nullptr);
}

bool PhoneCallHarness::waitUntil(const std::function<bool()>& condition,
                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tried before the deadline, so one already true returns true at once;
    // otherwise it is polled every 5 ms.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::string PhoneCallHarness::start() {
    resetProcessState();
    clientRtpPort_ = netphone::test::freeUdpPortPair();
    // A result of 0 means no free pair was found.
    if (clientRtpPort_ == 0) return "no free RTP port pair";
    clientWav_ = (sandbox_.root() / "client-heard.wav").string();

    const std::string speech = voiceFixture("speech16k.wav");
    const std::string heardPath = clientWav_;
    const std::vector<std::int16_t> microphone = options_.clientMicrophone;
    // The lambda captures copies, since the factory may run after start() returns.
    voice::AudioDeviceFactory::setMaker([speech, heardPath, microphone] {
        voice::FileAudioDevice::Options device;
        device.pacing = voice::Pacing::Paced;
        // An empty microphone loops the speech fixture; given samples are used instead.
        if (microphone.empty()) {
            device.microphoneWav = speech;
            device.loopMicrophone = true;
        } else {
            device.microphoneSamples = microphone;
        }
        device.playoutWav = heardPath;
        device.keepPlayout = false;
        return std::make_unique<voice::FileAudioDevice>(std::move(device));
    });
    const int port = clientRtpPort_;
    // The core's SDP offer and the engine's bind both use this one port, so what is offered is
    // what is opened.
    SessionLibrary::shared().setCoreFactory([port] {
        return std::make_shared<PortPinnedCore>(netphone::test::shortCallCoreTimers(), port);
    });
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.setMediaEngineFactory([port] { return std::make_unique<PortPinnedEngine>(port); });
    if (options_.startPhone) {
        phone.setDelegate(observer_);
        phone.setReportDelegate(observer_);
        phone.setPlatform("linux");
        phone.setName("netphone");
        phone.setVersion("1.0");
        if (phone.sp_start() != 0) return "sp_start failed";
        // Event 0 with state 0 is the phone's Ready, waited for before any server starts.
        if (!waitUntil([&] { return observer_->seen(0, 0); }, kWait)) return "no Ready";
    }

    // The stack set up libosip2's parser tables; the server's thread may start now.
    operator_sim::SimMessage warmUp("OPTIONS sip:x SIP/2.0\r\n\r\n");
    std::string error;
    // Port 0 lets the server take a free port, read back by registerAccount() through
    // server_.port().
    if (!server_.start(0, "127.0.0.1", &error)) return "SIP server: " + error;
    server_.setAccount(options_.user + "@127.0.0.1", options_.password);
    operator_sim::SipRegistrarSettings registrar;
    // The registrar challenges, so registration has to answer with the password set above.
    registrar.challenge = true;
    server_.setRegistrar(registrar);

    operator_sim::CallMediaOptions media;
    media.peer.playWav = voiceFixture("speech8k.wav");
    media.keepEnded = true;
    // A relay sits between the two ends when loss is asked for or a relay alone; dropEvery 10
    // loses every tenth packet each way.
    if (options_.dropEvery > 0 || options_.relay) {
        // Side A listens on the client's pair, port and port + 1; side B is bound below to the
        // operator's peer.
        relay_ = std::make_unique<UdpRelay>(UdpRelay::Ports{port, port + 1}, UdpRelay::Ports{});
        relay_->setDropEvery(UdpRelay::Direction::AtoB, options_.dropEvery);
        relay_->setDropEvery(UdpRelay::Direction::BtoA, options_.dropEvery);
        UdpRelay* relay = relay_.get();
        // The relay carries one call: the operator's first peer. Once that call starts the
        // bridge readies a peer for the next call, which must not take this call's media.
        auto relayed = std::make_shared<bool>(false);
        // The shared flag lives across copies of the lambda, so only the first peer the bridge
        // advertises is bound to side B.
        media.route.advertise = [relay, relayed](const operator_sim::RtpPeer& peer) {
            if (!*relayed) relay->setPeer(UdpRelay::Side::B, {peer.rtpPort(), peer.rtcpPort()});
            *relayed = true;
            return operator_sim::MediaEndpoint{"127.0.0.1", relay->ports(UdpRelay::Side::A).rtp};
        };
        // The operator's media is sent to the relay's B side rather than straight to the client.
        media.route.remote = [relay](const operator_sim::MediaEndpoint&) {
            return operator_sim::MediaEndpoint{"127.0.0.1", relay->ports(UdpRelay::Side::B).rtp};
        };
    }
    bridge_ = std::make_unique<operator_sim::CallMediaBridge>(server_, std::move(media));
    if (!bridge_->start(&error)) return "media bridge: " + error;

    // The operator answers as it answers anyone, with the codec the test chose.
    operator_sim::SipCallSettings calls = server_.calls();
    calls.preferredPayload = options_.answerPayload;
    calls.answerNumber = options_.answerNumber;
    calls.keepComfortNoise = options_.operatorKeepsComfortNoise;
    server_.setCalls(calls);
    return {};
}

std::string PhoneCallHarness::registerAccount() {
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.setServer_addr("127.0.0.1:" + std::to_string(server_.port()));
    phone.setUserId(options_.user);
    phone.setUserPwd(options_.password);
    if (phone.sp_register_login() != 0) return "sp_register_login refused";
    // Registration is confirmed by polling the controller, not by an event.
    if (!waitUntil([] { return SoftPhoneController::share().sp_is_registered(); }, kWait))
        return "not registered";
    return {};
}

std::string PhoneCallHarness::call(const std::string& number) {
    if (SoftPhoneController::share().sp_call_phone(number) != 0) return "sp_call_phone refused";
    // Event 3 with state 4 is the answer event this step waits for before the dialog check.
    if (!waitUntil([&] { return observer_->seen(3, 4); }, kWait)) return "no answer event";
    return awaitAnsweredCall();
}

std::string PhoneCallHarness::awaitAnsweredCall() {
    operator_sim::SipDialogRecord dialog;
    // The call id is not known yet, so the wait passes an empty one and takes the id from the
    // record it gets back.
    if (!server_.waitForDialogState("", operator_sim::SipDialogState::Confirmed, kWait, &dialog))
        return "no confirmed dialog";
    callId_ = dialog.callId;
    if (!bridge_->waitForMedia(callId_, kWait)) return "the operator's media did not start";
    return {};
}

std::string PhoneCallHarness::hangUpFromClient() {
    if (SoftPhoneController::share().sp_hangup_call() != 0) return "sp_hangup_call refused";
    // Event 5 with state 1 is the end event; then the server's dialog and the operator's media
    // must end too.
    if (!waitUntil([&] { return observer_->seen(5, 1); }, kWait)) return "no end event";
    if (!server_.waitForDialogState(callId_, operator_sim::SipDialogState::Terminated, kWait))
        return "dialog not terminated";
    if (!bridge_->waitForEnd(callId_, kWait)) return "operator media did not end";
    return {};
}

std::string PhoneCallHarness::hangUpFromServer(int cause, const std::string& text) {
    // The BYE carries the given cause and text, such as 550 with no text.
    if (!server_.sendBye(callId_, text, cause).sent) return "BYE not sent";
    if (!waitUntil([&] { return observer_->seen(5, 1); }, kWait)) return "no end event";
    // The client must answer the operator's BYE with 200.
    if (!server_.waitForDialog(
            callId_, [](const auto& d) { return d.byeAnswerStatus == 200; }, kWait))
        return "BYE not answered 200";
    if (!bridge_->waitForEnd(callId_, kWait)) return "operator media did not end";
    return {};
}

void PhoneCallHarness::stopPhone() {
    // Destroys, then resets the controller; phoneStopped_ is what lets clientHeard() read the
    // recording.
    SoftPhoneController::share().sp_destory();
    SoftPhoneController::share().reset();
    phoneStopped_ = true;
}

std::optional<operator_sim::CallMediaRecord> PhoneCallHarness::media() const {
    // Gives nullopt when the bridge was never created.
    return bridge_ ? bridge_->call(callId_) : std::nullopt;
}

operator_sim::SipDialogRecord PhoneCallHarness::dialog() const {
    // A call the server does not know gives an empty default record.
    return server_.dialog(callId_).value_or(operator_sim::SipDialogRecord{});
}

std::vector<std::int16_t> PhoneCallHarness::clientHeard() const {
    // Before stopPhone() this is empty whatever has been played.
    return phoneStopped_ ? readWav(clientWav_) : std::vector<std::int16_t>{};
}

std::vector<std::int16_t> PhoneCallHarness::operatorHeard() const {
    auto record = media();
    // Empty when the call has no media record or the record has no peer.
    return record && record->peer ? record->peer->heard() : std::vector<std::int16_t>{};
}

std::optional<int> PhoneCallHarness::clientSilkRate() {
    qx_media_engine::Conductor* conductor = qx_media_engine::Conductor::Instance();
    // Without a conductor instance there is nothing to release and no rate.
    if (!conductor) return std::nullopt;
    std::optional<int> rate;
    const int channel = conductor->AudioChannelId();
    int bitsPerSecond = 0;
    // A negative channel means no call; the rate counts only when the query returns 0.
    if (channel >= 0 &&
        conductor->KitEngine()->codec().GetSilkCodecBitrate(channel, bitsPerSecond) == 0)
        rate = bitsPerSecond;
    // Release pairs with Instance above and runs on every path past the null check; any new early
    // return must keep that pairing.
    qx_media_engine::Conductor::Release();
    return rate;
}

}  // namespace e2e
