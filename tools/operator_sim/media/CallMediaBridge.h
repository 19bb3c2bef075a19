#pragma once
// Gives the local SIP server's calls real media: an RTP peer (tools/operator_sim/rtp) waits
// at the address the server's SDP hands out; once a call is confirmed the peer starts
// towards the client's media address with the codec the call runs with and the answer's
// telephone events at that codec's clock rate, and it stops when the call ends. A fresh peer
// is then made ready for the next call.
//
// The server gives every call the same media address, so calls are taken one at a time: a
// call confirmed while another one's peer is still running gets no media.
//
// A route can put something between the two (a lossy relay in tests): it says which
// address the server advertises for a peer, and where the peer sends for a client address.
//
// Threads: the bridge watches the server from a thread of its own; every public member may
// be called from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tools/operator_sim/rtp/RtpPeer.h"
#include "tools/operator_sim/sip/SipServer.h"

namespace operator_sim {

struct MediaEndpoint {
    std::string host;
    int port = 0;
};

struct CallMediaRoute {
    // The address the server's SDP carries for a peer waiting at its own RTP port.
    std::function<MediaEndpoint(const RtpPeer& peer)> advertise;
    // Where the peer sends, for the client's media address taken from its SDP.
    std::function<MediaEndpoint(const MediaEndpoint& client)> remote;
};

struct CallMediaOptions {
    RtpPeerOptions peer;  // recordWav is ignored: see recordPath
    // Where a call's received audio is written (16 kHz WAV) as its media ends, by call number
    // (1, 2...: peers are made before their call arrives, and one whose call never came
    // writes nothing); empty or no function: not written.
    std::function<std::string(int callNumber)> recordPath;
    CallMediaRoute route;  // empty members: the peer itself, the client itself
    // Keep ended calls' peers for their records (tests); otherwise a peer is released as its
    // call ends.
    bool keepEnded = false;
    std::function<void(const std::string&)> log;
};

// What became of one call's media.
struct CallMediaRecord {
    std::string callId;
    int payloadType = -1;
    int telephoneEventPayloadType = -1;  // the answer's at the codec's clock rate; -1: none
    MediaEndpoint client;  // from the client's SDP
    bool started = false;
    bool ended = false;
    std::shared_ptr<RtpPeer> peer;  // while it runs, or kept after with keepEnded
};

class CallMediaBridge {
public:
    CallMediaBridge(SipServer& server, CallMediaOptions options);
    ~CallMediaBridge();
    CallMediaBridge(const CallMediaBridge&) = delete;
    CallMediaBridge& operator=(const CallMediaBridge&) = delete;

    // Prepares the first peer, points the server's media address at it and starts watching;
    // false with the reason in *error when no peer could be made.
    bool start(std::string* error = nullptr);
    void stop();

    std::optional<CallMediaRecord> call(const std::string& callId) const;
    // Waits until the call (any call for an empty Call-ID) has media started; its record.
    std::optional<CallMediaRecord> waitForMedia(const std::string& callId,
                                                std::chrono::milliseconds timeout) const;
    // Waits until the call's media has ended.
    bool waitForEnd(const std::string& callId, std::chrono::milliseconds timeout) const;

private:
    bool prepareNextPeer(std::string* error);
    void watch();
    void startCall(const SipDialogRecord& dialog);
    void endCall(const std::string& callId);
    void log(const std::string& line) const;
    enum class Stage { Running, Done };
    // Whether the watcher has something to do for the dialog; under the server's lock.
    bool needsAction(const SipDialogRecord& dialog) const;

    SipServer& server_;
    CallMediaOptions options_;
    std::unique_ptr<RtpPeer> nextPeer_;  // watcher thread only (and start before it runs)
    MediaEndpoint nextAdvertised_;
    int peersMade_ = 0;
    std::map<std::string, Stage> stages_;  // watcher thread only

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, CallMediaRecord> calls_;
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

}  // namespace operator_sim
