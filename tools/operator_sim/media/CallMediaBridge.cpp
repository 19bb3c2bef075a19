/*
 * Connects the SIP server's INVITE dialogs to RTP peers. A watcher thread started by start waits
 * on the server for dialogs that are confirmed or ended. It starts the waiting peer towards the
 * client when a call is confirmed, and stops that peer when the call ends. A peer is prepared
 * ahead in nextPeer_, and the server's media address is pointed at it before its call arrives;
 * startCall consumes it and prepares the next one. stages_ is touched only by the watcher, while
 * calls_ is shared with callers under mutex_, and changed_ is notified after each change.
 */
#include "tools/operator_sim/media/CallMediaBridge.h"

#include <strings.h>

#include "tools/operator_sim/media/SdpAudio.h"

namespace operator_sim {
namespace {

using namespace std::chrono_literals;

// Dialog states after which no media may run; reaching one ends a running call or, for an
// unanswered one, marks it done.
bool ended(SipDialogState state) {
    return state == SipDialogState::Terminated || state == SipDialogState::Cancelled ||
           state == SipDialogState::Failed;
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

CallMediaBridge::CallMediaBridge(SipServer& server, CallMediaOptions options)
    : server_(server), options_(std::move(options)) {}

CallMediaBridge::~CallMediaBridge() { stop(); }

bool CallMediaBridge::start(std::string* error) {
    // A joinable watcher means start already succeeded; stop joins it, so start may be called
    // again after stop.
    if (watcher_.joinable()) {
        setError(error, "already started");
        return false;
    }
    // The first peer must exist and be advertised before the watcher can see a confirmed call.
    if (!prepareNextPeer(error)) return false;
    // Reset after an earlier stop, and before the new thread reads it.
    stopping_ = false;
    watcher_ = std::thread([this] { watch(); });
    return true;
}

void CallMediaBridge::stop() {
    // The watcher checks this between waits of at most 100 ms, so the join returns after its
    // current step.
    stopping_ = true;
    if (watcher_.joinable()) watcher_.join();
    {
        std::lock_guard lock(mutex_);
        // Stops every peer still held by a record, whether running or kept by keepEnded.
        for (auto& [callId, record] : calls_) {
            if (record.peer) record.peer->stop();
        }
    }
    nextPeer_.reset();
}

bool CallMediaBridge::prepareNextPeer(std::string* error) {
    RtpPeerOptions peerOptions = options_.peer;
    // Recording numbers count peers, so the first peer records to recordPath(1); peersMade_ rises
    // only on success, so a failed attempt reuses its number.
    peerOptions.recordWav = options_.recordPath ? options_.recordPath(peersMade_ + 1) : "";
    std::string reason;
    auto peer = RtpPeer::create(peerOptions, &reason);
    if (!peer) {
        setError(error, "no RTP peer: " + reason);
        log("no RTP peer: " + reason);
        return false;
    }
    ++peersMade_;
    nextAdvertised_ = options_.route.advertise
                          ? options_.route.advertise(*peer)
                          : MediaEndpoint{peerOptions.localIp, peer->rtpPort()};
    // Every SDP the server hands out from now on carries this peer's address, which is how
    // startCall recognises the call by its port.
    server_.setMediaAddress(nextAdvertised_.host, nextAdvertised_.port);
    nextPeer_ = std::move(peer);
    return true;
}

bool CallMediaBridge::needsAction(const SipDialogRecord& dialog) const {
    // Unknown calls need action when confirmed or ended, known ones only while Running and then
    // ended; Done calls are never returned again, so the wait does not keep finding them.
    if (dialog.kind != "INVITE") return false;
    const auto stage = stages_.find(dialog.callId);
    if (stage == stages_.end())
        return dialog.state == SipDialogState::Confirmed || ended(dialog.state);
    return stage->second == Stage::Running && ended(dialog.state);
}

void CallMediaBridge::watch() {
    while (!stopping_) {
        SipDialogRecord dialog;
        const bool found = server_.waitForDialog(
            "", [this](const SipDialogRecord& d) { return needsAction(d); }, 100ms, &dialog);
        if (!found) continue;
        const auto stage = stages_.find(dialog.callId);
        // A dialog first seen confirmed starts media, and one first seen already ended is marked
        // Done. A known dialog can only be Running and ended here, as needsAction allows nothing
        // else.
        if (stage == stages_.end() && dialog.state == SipDialogState::Confirmed) {
            startCall(dialog);
        } else if (stage == stages_.end()) {
            stages_[dialog.callId] = Stage::Done;  // ended before it was answered
        } else {
            endCall(dialog.callId);
        }
    }
}

namespace {

// Case-insensitive whole match: "silk/16000" equals "SILK/16000", while "SILK/1600" fails on size.
bool sameEncoding(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The number the SDP gives that encoding ("SILK/16000"), or -1.
int numberOf(const SdpAudio& sdp, const std::string& encoding) {
    // Scans in m= line order, so the first payload carrying the encoding wins; a payload with no
    // rtpmap never matches.
    for (const int number : sdp.payloads) {
        const auto found = sdp.encodings.find(number);
        if (found != sdp.encodings.end() && sameEncoding(found->second, encoding)) return number;
    }
    return -1;
}

// The number the peer sends the call's codec with: the client's, whichever side offered
// (RFC 3264 6.1: each side sends under the numbers the other side's SDP gave). The peer reads
// it under the server's own.
int sendNumberFor(const SdpAudio& client, const SdpAudio& server, const SdpAudio& answer,
                  int answered, RtpPeer& peer) {
    const auto encoding = answer.encodings.find(answered);
    // An answered payload with no rtpmap in the answer, such as a static type, is sent as answered
    // and nothing is bound.
    if (encoding == answer.encodings.end()) return answered;
    const int clients = numberOf(client, encoding->second);
    // Example: the server offers SILK as 96 and the client answers with 97; the peer binds both 96
    // and 97 to SILK and sends with 97.
    if (clients >= 0) peer.bindPayload(clients, encoding->second);
    if (const int servers = numberOf(server, encoding->second); servers >= 0)
        peer.bindPayload(servers, encoding->second);
    return clients >= 0 ? clients : answered;
}

}  // namespace

void CallMediaBridge::startCall(const SipDialogRecord& dialog) {
    // Marked Done first, so every early return leaves the call ignored for good; it becomes
    // Running only once the peer starts.
    stages_[dialog.callId] = Stage::Done;
    const auto client = SdpAudio::parse(dialog.clientSdp);
    const auto server = SdpAudio::parse(dialog.serverSdp);
    // No record is stored on these returns, so waitForMedia and waitForEnd never see the call, and
    // the waiting peer stays for the next one.
    if (!client || !server) {
        log("call " + dialog.callId + ": no audio stream in the SDP, no media");
        return;
    }
    // The server's SDP must carry the port advertised for the waiting peer; otherwise the call's
    // media goes elsewhere and the peer is kept.
    if (!nextPeer_ || server->port != nextAdvertised_.port) {
        log("call " + dialog.callId + ": its media address is not the waiting peer's, no media");
        return;
    }
    // The answer's first payload is the codec the call runs with.
    const SdpAudio& answer = dialog.serverIsCaller ? *client : *server;
    CallMediaRecord record;
    record.callId = dialog.callId;
    // Safe because parse only returns streams with at least one payload.
    record.payloadType = answer.payloads.front();
    record.telephoneEventPayloadType = answer.telephoneEventPayload();
    record.client = {client->host, client->port};
    const MediaEndpoint remote =
        options_.route.remote ? options_.route.remote(record.client) : record.client;
    // The peer leaves nextPeer_ here, so a new one is prepared below whether this one starts or
    // not.
    std::shared_ptr<RtpPeer> peer = std::move(nextPeer_);
    // Each side sends with the numbers the other side's SDP gave (RFC 3264 6.1) and reads
    // what comes under its own: the answerer's number may differ from the offerer's.
    const int sendNumber = sendNumberFor(*client, *server, answer, record.payloadType, *peer);
    // On refusal the record keeps started false and no peer, and this peer is released when the
    // function returns.
    if (peer->start(sendNumber, remote.host, remote.port, record.telephoneEventPayloadType) != 0) {
        log("call " + dialog.callId + ": RTP peer refused payload " +
            std::to_string(record.payloadType) + " towards " + remote.host + ":" +
            std::to_string(remote.port));
    } else {
        record.started = true;
        record.peer = peer;
        stages_[dialog.callId] = Stage::Running;
        log("call " + dialog.callId + ": media with payload " + std::to_string(record.payloadType) +
            ", telephone events " + std::to_string(record.telephoneEventPayloadType) + " to " +
            remote.host + ":" + std::to_string(remote.port));
    }
    {
        std::lock_guard lock(mutex_);
        // Stored in both outcomes, so callers can see what became of the call.
        calls_[dialog.callId] = record;
    }
    changed_.notify_all();
    // A failed preparation leaves nextPeer_ empty, and later calls then get no media.
    prepareNextPeer(nullptr);
}

void CallMediaBridge::endCall(const std::string& callId) {
    stages_[callId] = Stage::Done;
    std::shared_ptr<RtpPeer> peer;
    {
        std::lock_guard lock(mutex_);
        auto found = calls_.find(callId);
        // No record means no media was ever set up for this call; nothing is notified.
        if (found == calls_.end()) return;
        found->second.ended = true;
        // This local copy keeps the peer alive for stop and its counts, even when the record drops
        // it below.
        peer = found->second.peer;
        if (!options_.keepEnded) found->second.peer.reset();
    }
    std::string keys;
    if (peer) {
        // Stopped outside mutex_, so waiters are not held while the peer shuts down.
        peer->stop();
        static const char kKeys[] = "0123456789*#ABCD";
        // Event codes 0 to 15 map to their keys and anything else to '?'; for example, events 1,
        // 10 and 11 give "1*#".
        for (int event : peer->telephoneEvents())
            keys += event >= 0 && event < 16 ? kKeys[event] : '?';
    }
    log("call " + callId + ": media ended after " +
        std::to_string(peer ? peer->packetsReceived() : 0) + " packets received" +
        (keys.empty() ? std::string() : ", DTMF events " + keys));
    changed_.notify_all();
}

std::optional<CallMediaRecord> CallMediaBridge::call(const std::string& callId) const {
    std::lock_guard lock(mutex_);
    auto found = calls_.find(callId);
    if (found == calls_.end()) return std::nullopt;
    return found->second;
}

std::optional<CallMediaRecord> CallMediaBridge::waitForMedia(
    const std::string& callId, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    std::optional<CallMediaRecord> result;
    // Yields nullopt when nothing matched before the timeout.
    changed_.wait_for(lock, timeout, [&] {
        for (const auto& [id, record] : calls_) {
            // An empty callId takes the first started record in Call-ID order, ended or not.
            if ((callId.empty() || id == callId) && record.started) {
                result = record;
                return true;
            }
        }
        return false;
    });
    return result;
}

bool CallMediaBridge::waitForEnd(const std::string& callId,
                                 std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // False on timeout, and also for a call that never got a record.
    return changed_.wait_for(lock, timeout, [&] {
        auto found = calls_.find(callId);
        return found != calls_.end() && found->second.ended;
    });
}

void CallMediaBridge::log(const std::string& line) const {
    if (options_.log) options_.log(line);
}

}  // namespace operator_sim
