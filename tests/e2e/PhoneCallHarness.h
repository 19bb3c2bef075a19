#pragma once
// The whole client against the local operator: the soft phone with the real media engine on
// a file audio device (it speaks the 16 kHz speech fixture and records what it hears), our
// SIP user agent registering and calling through the operator's SIP server, and the
// operator's RTP peer answering the media (it speaks the 8 kHz fixture and keeps what it
// hears). Optionally a lossy relay sits between the two media ends.
//
// Each test binds its own client RTP port (found free) and ephemeral server ports, so tests
// run in parallel.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestSandbox.h"
#include "tests/support/UdpRelay.h"
#include "tools/operator_sim/media/CallMediaBridge.h"
#include "tools/operator_sim/sip/SipServer.h"
#include "voip/signalling/softphone/SoftPhoneControllerDelegate.h"

namespace e2e {

// One delegate callback as the application saw it.
struct PhoneEvent {
    int event = 0;
    int state = 0;
    std::string text;
    int reason = 0;
};

class PhoneObserver : public SoftPhoneControllerDelegate, public SoftPhoneReportDelegate {
public:
    void softPhoneCallBack(int event, int state, const std::string& description,
                           int reason) override;
    void softPhoneReportWithLevel(int level, const std::string& detail,
                                  const std::string& summary) override;
    std::vector<PhoneEvent> events() const;
    // Each report as "level summary", and each report's detail, in the order they came.
    std::vector<std::string> reports() const;
    std::vector<std::string> reportDetails() const;
    bool seen(int event, int state) const;

private:
    mutable std::mutex mutex_;
    std::vector<PhoneEvent> events_;
    std::vector<std::string> reports_;
    std::vector<std::string> reportDetails_;
};

struct HarnessOptions {
    // The codec the operator answers with (its SDP's first payload): 105 SILK, 18 G.729.
    int answerPayload = 105;
    // Every n-th RTP packet lost both ways between client and operator (0: none lost, and no
    // relay unless asked for below).
    int dropEvery = 0;
    // A relay between client and operator even without loss (to watch the packets).
    bool relay = false;
    // Whether the operator's answer keeps the comfort noise offered (false: a far end that
    // takes none).
    bool operatorKeepsComfortNoise = true;
    // What the client's microphone says, 16 kHz, once and then silence; empty: the speech
    // fixture over and over.
    std::vector<std::int16_t> clientMicrophone;
    // The account the operator's registrar knows (user part and SIP password).
    std::string user = "8613800000077";
    std::string password = "e2e-pw";
    // False: the application under test starts the soft phone (its launch calls sp_start) and
    // is its delegate; the harness only readies the engine, the audio device and the servers.
    bool startPhone = true;
    // The number the operator's answer binds that codec to (-1: the client's own), as a far
    // end with dynamic numbers of its own does; its media then sends under the client's.
    // Last: the tests list the fields before it in order.
    int answerNumber = -1;
};

class PhoneCallHarness {
public:
    explicit PhoneCallHarness(HarnessOptions options);
    ~PhoneCallHarness();

    // Each step returns an empty text on success, else what went wrong.
    std::string start();
    std::string registerAccount();
    // Places the call and waits until it is answered and the operator's media runs.
    std::string call(const std::string& number);
    // Waits until a call someone else placed (an application screen) is answered and the
    // operator's media runs; the harness follows that call from then on.
    std::string awaitAnsweredCall();
    // Hang-up by the client: waits for the end event and the operator's dialog end.
    std::string hangUpFromClient();
    // Hang-up by the operator's server (BYE with that cause): waits for the end event.
    std::string hangUpFromServer(int cause, const std::string& text);
    // Stops the soft phone (its engine and audio device go: the recording is complete).
    void stopPhone();

    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

    PhoneObserver& observer() { return *observer_; }
    operator_sim::SipServer& server() { return server_; }
    const std::string& callId() const { return callId_; }
    std::optional<operator_sim::CallMediaRecord> media() const;
    operator_sim::SipDialogRecord dialog() const;
    // 16 kHz: what the client played out (after stopPhone) and what the operator heard.
    std::vector<std::int16_t> clientHeard() const;
    std::vector<std::int16_t> operatorHeard() const;
    // The client's SILK send rate now, if a call's channel exists.
    static std::optional<int> clientSilkRate();
    netphone::test::UdpRelay* relay() { return relay_.get(); }
    // The RTP port the client is configured to offer (its RTCP port is the next one up).
    int clientRtpPort() const { return clientRtpPort_; }

private:
    HarnessOptions options_;
    netphone::test::TestSandbox sandbox_;
    std::shared_ptr<PhoneObserver> observer_ = std::make_shared<PhoneObserver>();
    operator_sim::SipServer server_;
    std::unique_ptr<netphone::test::UdpRelay> relay_;
    std::unique_ptr<operator_sim::CallMediaBridge> bridge_;
    int clientRtpPort_ = 0;
    std::string callId_;
    std::string clientWav_;
    bool phoneStopped_ = false;
};

// A 16 kHz speech fixture from tests/data/voice.
std::string voiceFixture(const char* name);
std::vector<std::int16_t> readWav(const std::string& path);

}  // namespace e2e
