#pragma once
// Types shared by the signalling layer and the call core: failure classes and reasons,
// transports, refer states, stream directions and protocols, SRTP suites and credentials.
// The numeric values are part of the contract with the call core and must not change.
#include <cstddef>
#include <string>
#include <string_view>

// The longest number the call core dials: a longer one is refused, never called cut.
inline constexpr std::size_t kSalDialledNumberMax = 255;

// First argument of the failure callbacks.
enum SalCallError : int {
    SalCallErrorNoResponse = 0,
    SalCallErrorProtocol = 1,
    SalCallErrorFailure = 2,
    SalCallErrorUnknown = 3,
};

// Second argument of the failure callbacks; 8 to 13 are the operator's own causes.
enum SalCallReason : int {
    SalCallReasonDeclined = 0,
    SalCallReasonBusy = 1,
    SalCallReasonRedirect = 2,
    SalCallReasonTemporarilyUnavailable = 3,
    SalCallReasonNotFound = 4,
    SalCallReasonDoNotDisturb = 5,
    SalCallReasonMedia = 6,
    SalCallReasonForbidden = 7,
    SalCallReasonAccountExpired = 8,
    SalCallReasonNoBalance = 9,
    SalCallReasonServerUnreachable = 10,
    SalCallReasonAccountFrozen = 11,
    SalCallReasonNotAcceptable = 12,
    SalCallReasonProxyAuthFailed = 13,
    SalCallReasonUnknown = 14,
};

// What the Replaces header of an incoming INVITE names, seen from this side.
enum SalReplacesMatch : int {
    SalReplacesAbsent = 0,     // the INVITE has no Replaces header
    SalReplacesFound = 1,      // a call's dialog: Call-ID, our tag and the peer's all match
    SalReplacesNoDialog = 2,   // no such dialog, or an early one the peer started
    SalReplacesEarlyOnly = 3,  // early-only, but the dialog it names is confirmed
    SalReplacesEnded = 4,      // the dialog it names is ending
    SalReplacesMalformed = 5,  // no Call-ID, to-tag or from-tag
};

enum SalTransport : int {
    SalTransportUDP = 0,
    SalTransportTCP = 1,
    SalTransportTLS = 2,
    SalTransportDTLS = 3,
};

enum SalReferStatus : int {
    SalReferTrying = 0,
    SalReferSuccess = 1,
    SalReferFailed = 2,
};

enum SalStreamDir : int {
    SalStreamSendRecv = 0,
    SalStreamSendOnly = 1,
    SalStreamRecvOnly = 2,
    SalStreamInactive = 3,
};

enum SalMediaProto : int {
    SalProtoUnknown = 0,
    SalProtoRtpAvp = 1,
    SalProtoRtpSavp = 2,
};

enum SalStreamType : int {
    SalAudio = 0,
    SalVideo = 1,
    SalOther = 2,
};

enum SalSrtpCryptoAlgo : int {
    SalCryptoNone = 0,
    SalCryptoAesCm128HmacSha1_80 = 1,
    SalCryptoAesCm128HmacSha1_32 = 2,
    SalCryptoAes128NoAuth = 3,
    SalCryptoNoCipherSha1_80 = 4,
};

// Credentials for one realm. The password never goes into a log line.
struct SalAuthInfo {
    std::string username;
    std::string userid;
    std::string password;
    std::string realm;
};

// "udp", "tcp", "tls" or "dtls"; an unknown number is logged as fatal and gives "".
std::string_view sal_transport_to_string(SalTransport transport);
// Case is ignored; an unknown text is logged and gives SalTransportUDP.
SalTransport sal_transport_parse(std::string_view text);

// "sendrecv", "sendonly", "recvonly" or "inactive" (for log lines and SDP attributes).
std::string_view sal_stream_dir_to_string(SalStreamDir dir);
