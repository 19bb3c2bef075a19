#pragma once
// What a test tells the local SIP server to do: how it answers requests (per method, per
// user, in sequences with delays, silence, repeats and damaged forms), how its registrar and
// its calls behave, and the failure answers the operator's server sends.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/operator_sim/sip/SimWireCodec.h"

namespace operator_sim {

// One answer the server sends to a request.
struct SipAnswerScript {
    int status = 200;
    std::string reason;  // empty: the status's usual phrase
    // Counted from the request's arrival (not from the previous answer of a sequence).
    std::chrono::milliseconds delay{0};
    bool drop = false;  // this answer is not sent (a sequence of one dropped answer: silence)
    int repeat = 1;     // copies of the answer sent
    std::vector<std::pair<std::string, std::string>> headers;  // added as given
    std::string contentType;  // empty with a body: "application/sdp"
    std::string body;
    SimWireForm form = SimWireForm::Wrapped;
    // With no body given: carry the server's SDP answer to the request's offer (media address
    // and port from SipServer::setMediaAddress), or an offer when the request had none.
    bool withSdp = false;
    // A 401 or 407 without its own WWW-Authenticate / Proxy-Authenticate header gets the
    // server's challenge (realm = server host, fresh nonce, qop="auth" unless turned off).
};

// Answers for one request and which requests it is for.
struct SipScript {
    // Only requests whose From user part is this ("" any user). For a REGISTER that is the
    // registering user.
    std::string user;
    // Sent in order, each after its own delay. Empty: the request gets no answer at all.
    // For an INVITE every answer of the sequence carries the same To tag (one dialog); a
    // CANCEL that arrives before the final answer drops the rest and answers 487.
    std::vector<SipAnswerScript> answers;
    // Normally a request that the digest check would challenge is challenged first and the
    // script waits for the request with valid credentials. With this set the script answers
    // before any check (silence or a refusal of the very first REGISTER).
    bool beforeChallenge = false;
};

// The registrar that answers REGISTER when no script does.
struct SipRegistrarSettings {
    // Demand digest credentials (401 with WWW-Authenticate) before a REGISTER is accepted.
    // Users and passwords come from SipServer::setAccount; an unknown user or a wrong
    // response is challenged again with a fresh nonce (wrongCredentialsStatus = 401), or
    // refused with that status (403...).
    bool challenge = false;
    bool offerQopAuth = true;  // the challenge says qop="auth"
    std::string realm;         // empty: the server's host ("127.0.0.1")
    int wrongCredentialsStatus = 401;
    // Expires granted in the 200: none (the requested value, 3600 when the REGISTER has
    // none), or this value for any positive request (short refresh periods for tests).
    std::optional<int> grantedExpires;
    // A REGISTER asking for a positive expires below this is answered 423 with
    // Min-Expires: minExpires. 0: no minimum.
    int minExpires = 0;
};

// Calls (and subscriptions) as the server handles them when no script does.
struct SipCallSettings {
    // Challenge INVITEs without valid credentials with this status (401 or 407, 0: none);
    // the re-sent INVITE with credentials then gets the answers below or the script's.
    int challengeStatus = 0;
    // The built-in answers to an initial INVITE: 100, 180, then 200 with SDP.
    std::vector<SipAnswerScript> answers = defaultAnswers();
    // Answer to a re-INVITE from the client (within a dialog): 200 with SDP (false: none).
    bool answerReInvites = true;
    // ACK the client's final answers to the server's INVITEs (and re-INVITEs).
    bool ackAnswers = true;
    // A SUBSCRIBE from the client is answered 200 with Expires (the asked value, else
    // subscribeExpires) and, with notifyOnSubscribe, followed by a NOTIFY in its dialog
    // (Subscription-State active;expires=N, or terminated for expires 0).
    bool notifyOnSubscribe = true;
    int subscribeExpires = 600;
    // The payload type an answer to an offer runs with when the offer has it (-1: the
    // offer's first).
    int preferredPayload = -1;
    // The number an answer binds that codec to (-1: the offer's), as far ends whose dynamic
    // numbers are their own do.
    int answerNumber = -1;
    // Answers keep the offer's comfort noise at the codec's rate, as the service's servers do
    // (false: a far end that takes none, so the client sends its pauses as codec frames).
    bool keepComfortNoise = true;

    static std::vector<SipAnswerScript> defaultAnswers() {
        SipAnswerScript trying;
        trying.status = 100;
        SipAnswerScript ringing;
        ringing.status = 180;
        SipAnswerScript ok;
        ok.status = 200;
        ok.withSdp = true;
        return {trying, ringing, ok};
    }
};

// The failure texts the operator's server puts in its answers; the client matches them
// exactly, case included.
namespace operator_text {
inline constexpr const char* kNoBalance = "balance is not enough";  // 403
inline constexpr const char* kForbidden = "Forbidden";              // 403
inline constexpr const char* kUserInvalid = "User Invalid";         // 487: account expired
inline constexpr const char* kInconpetncia = "Inconpetncia";        // 487: account expired
inline constexpr const char* kUserFreeze = "User Freeze";           // 488 or 499: frozen
}  // namespace operator_text

// Where a failure text goes.
enum class SipFailureTextPlace {
    ReasonPhrase,  // "SIP/2.0 403 balance is not enough"
    ReasonHeader,  // usual phrase, plus Reason: SIP;cause=<status>;text="<text>"
};

// A failure answer as the operator's server sends it (text may be empty: the usual phrase).
inline SipAnswerScript sipFailure(int status, const std::string& text = "",
                                  SipFailureTextPlace place = SipFailureTextPlace::ReasonPhrase) {
    SipAnswerScript answer;
    answer.status = status;
    if (text.empty()) return answer;
    if (place == SipFailureTextPlace::ReasonPhrase) {
        answer.reason = text;
    } else {
        answer.headers.push_back(
            {"Reason", "SIP;cause=" + std::to_string(status) + ";text=\"" + text + "\""});
    }
    return answer;
}

// A request the server sends to the client.
struct SipOutgoingRequest {
    std::string method = "OPTIONS";
    // Where it goes: this host/port; else the source address of the user's registration
    // (user below, or the only/last registered user); else the last peer heard from.
    std::string host;
    int port = 0;
    std::string user;  // the client's user: To user and request URI user ("" from binding)
    std::string fromUser = "operator";  // From user part (the caller of an incoming call)
    // Out of dialog only: a Call-ID of the test's choosing (empty: a new one), and a To tag,
    // for a request that claims a dialog the client does not know (it should answer 481).
    std::string callId;
    std::string toTag;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;  // empty with a body: "application/sdp"
    std::string body;
    bool withSdp = false;  // no body given: the server's SDP offer (INVITE)
    SimWireForm form = SimWireForm::Wrapped;
};

}  // namespace operator_sim
