#pragma once
// What the local SIP server saw and did, for tests to assert on: every datagram (raw and
// unwrapped, both directions), registrations it holds, and the state of every call dialog.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace operator_sim {

struct SipDatagramRecord {
    std::vector<std::uint8_t> raw;  // exactly as received (or sent)
    bool tagged = false;            // carried the wrap tag
    bool deciphered = false;        // tagged and its length field fit
    std::string text;               // the SIP text (deciphered, or the plain bytes)
    bool keepAlive = false;
    std::int64_t keepAliveUserId = 0;
    bool parsed = false;  // the text parsed as a SIP message
    std::string method;   // request method, empty for answers
    int status = 0;       // answer status, 0 for requests
    std::string callId;
    std::string cseqMethod;
    int cseqNumber = 0;
    std::string peerHost;  // sender (received) or destination (sent)
    int peerPort = 0;
    std::chrono::steady_clock::time_point receivedAt;  // or sent at
    // Requests only: the From user part, and the result of the digest check of its
    // Authorization / Proxy-Authorization header (when the server checked one).
    std::string fromUser;
    enum class Digest { NotChecked, Missing, Valid, Invalid } digest = Digest::NotChecked;
};

// A user the registrar holds (the last REGISTER it accepted with expires > 0).
struct SipBinding {
    std::string user;
    std::string aor;      // the To URI of the REGISTER (the address of record)
    std::string contact;  // the Contact URI as registered
    int expires = 0;      // granted
    std::string host;     // source address of the REGISTER: where the server sends to
    int port = 0;
    std::string callId;
    int cseq = 0;
    int registerCount = 0;  // accepted REGISTERs for this user (refreshes included)
    std::chrono::steady_clock::time_point registeredAt;
};

enum class SipDialogState {
    Proceeding,  // INVITE sent or received, no answer with a tag yet
    Early,       // 1xx with a To tag
    Confirmed,   // 2xx
    Terminated,  // BYE sent or received (and answered)
    Cancelled,   // CANCEL before the final answer: 487
    Failed,      // other final answer >= 300
};

struct SipDialogRecord {
    std::string callId;
    bool serverIsCaller = false;  // the server sent the INVITE (incoming call at the client)
    std::string clientUser;       // the client's user part
    std::string clientTag;
    std::string serverTag;
    std::string clientTarget;  // the client's Contact URI (where in-dialog requests go)
    std::string peerHost;
    int peerPort = 0;
    SipDialogState state = SipDialogState::Proceeding;
    int finalStatus = 0;  // final answer to the initial INVITE (0: none yet)
    int ackCount = 0;     // ACKs received from the client (for server-side answers)
    int reInvites = 0;    // re-INVITEs in either direction
    bool byeFromClient = false;
    bool byeFromServer = false;
    int byeAnswerStatus = 0;      // the client's answer to the server's BYE
    std::string emodel;           // Emodel header of the client's BYE or 200 to a BYE
    std::string clientSdp;        // the last SDP the client sent in this dialog
    std::string serverSdp;        // the last SDP the server sent
    int serverCSeq = 0;           // last CSeq the server used in this dialog
    std::string kind = "INVITE";  // the request that opened it: "INVITE" or "SUBSCRIBE"
};

}  // namespace operator_sim
