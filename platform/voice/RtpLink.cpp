/*
 * Wraps one oRTP session per voice channel so the channel can bind sockets, name a peer, send
 * audio and telephone events, and pull received packets in sequence order. The constructor gives
 * the session its own copy of a process-wide payload profile and swaps in two Endpoint transports,
 * so every socket read and write runs through endpointSend and endpointReceive. Those methods
 * filter by peer address, feed RTCP to the report tap and count failed sends. bind() or
 * adoptSockets() supply the local sockets and setDestination() the peer. refreshProfileEntry keeps
 * the profile copy in step with the call's payload bindings, so oRTP's telephone-event signals
 * fire for the right numbers.
 */
#include "platform/voice/RtpLink.h"

#include "platform/voice/CodecTable.h"
#include "platform/voice/DtmfSender.h"
#include "platform/voice/FailedSendCounter.h"
#include "platform/voice/PacketModeFlag.h"
#include "platform/voice/Trace.h"
#include "platform/voice/TransportHooks.h"
#include "platform/voice/VoiceTypes.h"

#include <ortp/ortp.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace voice {

// Each Endpoint's transport.data points back at the Endpoint itself, so the C callbacks can
// recover the owning RtpLink and which socket (RTP or RTCP) they serve. The RtpLink holds both
// Endpoints in unique_ptrs, so their addresses stay fixed while oRTP holds them.
struct RtpLink::Endpoint {
    RtpTransport transport{};
    RtpLink* owner = nullptr;
    bool rtcp = false;
};

namespace {

// Room for the largest UDP datagram plus the hooks' receive headroom. endpointReceive drops
// anything over kReceiveBufferBytes minus that headroom, so the headroom always stays free for
// modifiers to expand a packet.
constexpr int kReceiveBufferBytes = UDP_MAX_SIZE + TransportHooks::kReceiveHeadroom;

// Returns a new heap copy owned by the caller. For example, cloneWith(payload_type_pcmu8000, 8000,
// 2) gives the two-channel PCMU entry registered under 110.
PayloadType* cloneWith(const PayloadType& base, int clockRate, int channels) {
    PayloadType* pt = payload_type_clone(&base);
    pt->clock_rate = clockRate;
    pt->channels = channels;
    return pt;
}

// One profile for every channel, built from the codec table (both telephone-event rows map to
// RFC 4733 events). oRTP reads every arriving packet whose number the session's profile gives
// telephone-event as an event, so each session's copy follows the call's bindings.
RtpProfile* sharedProfile() {
    // Built once, on the first call, as a function-local static, and ortp_init runs before any
    // profile is touched. Numbers 0 and 8 use oRTP's static entries, 110 and 118 are their
    // two-channel clones, 105 is wideband SILK at 16 kHz, 18 is G.729, and 13, 98 and 99 are
    // comfort noise at 8, 16 and 32 kHz.
    static RtpProfile* profile = [] {
        ortp_init();
        RtpProfile* p = rtp_profile_new("netphone-voice");
        rtp_profile_set_payload(p, 0, &payload_type_pcmu8000);
        rtp_profile_set_payload(p, 8, &payload_type_pcma8000);
        rtp_profile_set_payload(p, 110, cloneWith(payload_type_pcmu8000, 8000, 2));
        rtp_profile_set_payload(p, 118, cloneWith(payload_type_pcma8000, 8000, 2));
        PayloadType* silk = cloneWith(payload_type_silk_wb, 16000, 1);
        rtp_profile_set_payload(p, 105, silk);
        rtp_profile_set_payload(p, 18, &payload_type_g729);
        rtp_profile_set_payload(p, 13, &payload_type_cn);
        rtp_profile_set_payload(p, 98, cloneWith(payload_type_cn, 16000, 1));
        rtp_profile_set_payload(p, 99, cloneWith(payload_type_cn, 32000, 1));
        rtp_profile_set_payload(p, CodecTable::kTelephoneEventSendPayload,
                                &payload_type_telephone_event);
        rtp_profile_set_payload(p, 106, &payload_type_telephone_event);
        return p;
    }();
    return profile;
}

// The session's own sockets. rtp_session_get_rtp_socket() would ask the transport chain,
// which ends here again.
ortp_socket_t sessionSocket(const RtpSession* session, bool rtcp) {
    // Reads the socket fields straight from the session struct, so the value is -1 or a stale
    // descriptor whenever the session has none open.
    return rtcp ? session->rtcp.gs.socket : session->rtp.gs.socket;
}

// The t_getsocket hook: the Endpoint's rtcp flag chooses which of the session's two sockets to
// report.
ortp_socket_t endpointSocket(RtpTransport* t) {
    auto* e = static_cast<RtpLink::Endpoint*>(t->data);
    return sessionSocket(t->session, e->rtcp);
}

// Trampoline from oRTP's C transport interface to the owning RtpLink, carrying the RTP/RTCP flag
// along.
int endpointSendTo(RtpTransport* t, mblk_t* msg, int flags, const struct sockaddr* to,
                   socklen_t toLength) {
    auto* e = static_cast<RtpLink::Endpoint*>(t->data);
    return e->owner->endpointSend(e->rtcp, msg, flags, to, toLength);
}

// Trampoline for reads: endpointReceive does the actual read, the peer filtering and the
// tap/listener notification.
int endpointRecvFrom(RtpTransport* t, mblk_t* msg, int flags, struct sockaddr* from,
                     socklen_t* fromLength) {
    auto* e = static_cast<RtpLink::Endpoint*>(t->data);
    return e->owner->endpointReceive(e->rtcp, msg, flags, from, fromLength);
}

// Nothing to close or free here: the Endpoint memory belongs to rtpEndpoint_ and rtcpEndpoint_.
void endpointClose(RtpTransport*) {}
void endpointDestroy(RtpTransport*) {}  // owned by the RtpLink

// Joins outgoing RTCP compound packets into one block, so the modifiers after it (and our
// report tap) see the whole message at b_rptr.
int flattenOnSend(RtpTransportModifier*, mblk_t* msg) {
    // msgpullup with (size_t)-1 joins the whole b_cont chain into the first block. A message that
    // is already one block is left as it is.
    if (msg->b_cont != nullptr) {
        msgpullup(msg, static_cast<size_t>(-1));
    }
    return static_cast<int>(msgdsize(msg));
}
// Receive side of the flattener: the message passes through unchanged, and its length is returned.
int passOnReceive(RtpTransportModifier*, mblk_t* msg) { return static_cast<int>(msgdsize(msg)); }
void flattenDestroy(RtpTransportModifier*) {}

// userData is the RtpLink registered in the constructor. The event packet's SSRC and sequence
// number are read from its header and handed to the listener.
void onTelephoneEventPacketSignal(RtpSession*, void* packet, void* userData, void*) {
    const auto* m = static_cast<const mblk_t*>(packet);
    static_cast<RtpLink*>(userData)->telephoneEventPacket(
        static_cast<uint32_t>(rtp_get_ssrc(m)), static_cast<uint16_t>(rtp_get_seqnumber(m)));
}

// oRTP passes the event number in the pointer argument itself, so it goes back to int through
// intptr_t.
void onTelephoneEventSignal(RtpSession*, void* event, void* userData, void*) {
    static_cast<RtpLink*>(userData)->telephoneEvent(
        static_cast<int>(reinterpret_cast<intptr_t>(event)));
}

// Null-safe, and the MIME match ignores case. In the shared profile this holds for the two
// telephone-event numbers only.
bool isTelephoneEvent(const PayloadType* pt) {
    return pt != nullptr && pt->mime_type != nullptr &&
           strcasecmp(pt->mime_type, "telephone-event") == 0;
}

// Takes numeric literals only (no name lookup), IPv4 first, then IPv6. For example, "::1" fails as
// IPv4 and succeeds as IPv6. The port is truncated to 16 bits, so callers range-check it
// beforehand.
bool parseAddress(const std::string& ip, int port, sockaddr_storage& out) {
    std::memset(&out, 0, sizeof out);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        return true;
    }
    return false;
}

// Address and port in a comparable form; IPv4-mapped IPv6 addresses count as IPv4.
bool canonical(const sockaddr* addr, socklen_t length, uint8_t (&bytes)[16], uint16_t& port) {
    // IPv4 is laid out as ::ffff:a.b.c.d, so the same peer seen as a sockaddr_in and as a mapped
    // sockaddr_in6 gives identical bytes and port. Lengths too short for their family, and any
    // other family, return false.
    std::memset(bytes, 0, sizeof bytes);
    if (addr->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        auto* v4 = reinterpret_cast<const sockaddr_in*>(addr);
        bytes[10] = 0xff;
        bytes[11] = 0xff;
        std::memcpy(bytes + 12, &v4->sin_addr, 4);
        port = ntohs(v4->sin_port);
        return true;
    }
    if (addr->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        auto* v6 = reinterpret_cast<const sockaddr_in6*>(addr);
        std::memcpy(bytes, &v6->sin6_addr, 16);
        port = ntohs(v6->sin6_port);
        return true;
    }
    return false;
}

// Whether the process can open the two sockets a session needs (it cannot when it has run
// out of descriptors).
bool socketsAvailable(int family) {
    // Only a probe: both sockets are closed again, so nothing is reserved for the later bind,
    // which can still fail.
    int rtp = ::socket(family, SOCK_DGRAM, 0);
    int rtcp = ::socket(family, SOCK_DGRAM, 0);
    bool ok = rtp >= 0 && rtcp >= 0;
    for (int fd : {rtp, rtcp}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return ok;
}

// A UDP socket bound to a local address (which is written to local).
bool boundDatagramSocket(int fd, sockaddr_storage& local) {
    // The checks short-circuit in order: a valid descriptor, datagram type, a readable local name,
    // an IP family, and a nonzero port. An unbound socket has port 0 and fails the last check.
    int type = 0;
    socklen_t typeLength = sizeof type;
    socklen_t length = sizeof local;
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 &&
           type == SOCK_DGRAM &&
           ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
           (local.ss_family == AF_INET || local.ss_family == AF_INET6) &&
           reinterpret_cast<const sockaddr_in*>(&local)->sin_port != 0;
}

int portOf(const sockaddr_storage& address) {
    // sin_port and sin6_port sit at the same place.
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// Any family other than AF_INET is read as IPv6. The result is empty if inet_ntop fails.
std::string addressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw =
        address.ss_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&address)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr);
    return ::inet_ntop(address.ss_family, raw, text, sizeof text) != nullptr ? text : "";
}

// Binds to port 0 so the kernel picks a free port, reads the port back, then closes the socket.
// The port can be taken again before the session binds it, which is why bind() retries. Rejecting
// 65535 keeps the default RTCP port (rtpPort + 1) within range.
bool freePortPair(const std::string& ip, int& rtpPort) {
    sockaddr_storage addr{};
    if (!parseAddress(ip, 0, addr)) {
        return false;
    }
    int fd = ::socket(addr.ss_family, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    socklen_t len = addr.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    ::close(fd);
    if (!ok) {
        return false;
    }
    uint8_t bytes[16];
    uint16_t port = 0;
    canonical(reinterpret_cast<sockaddr*>(&addr), len, bytes, port);
    rtpPort = port;
    return port != 0 && port < 65535;
}

}  // namespace

// Order matters: the profile copy exists before the session uses it, readsEvents_ is seeded from
// that copy, and installTransports runs last because it needs session_.
RtpLink::RtpLink(int channelId, Listener& listener) : channelId_(channelId), listener_(listener) {
    profile_ = rtp_profile_clone_full(sharedProfile());
    session_ = rtp_session_new(RTP_SESSION_SENDRECV);
    rtp_session_set_profile(session_, profile_);
    // Scheduling is off and the session is non-blocking, so reads return as soon as the sockets
    // are empty; the receive() loop ends when rtp_session_recvm_with_ts returns null.
    rtp_session_set_scheduling_mode(session_, 0);
    rtp_session_set_blocking_mode(session_, 0);
    rtp_session_set_recv_buf_size(session_, kReceiveBufferBytes);
    // The channel's playout buffer is the jitter buffer: oRTP hands packets over as they
    // arrive, in sequence order, with the sender's timestamps. Its own buffer would hold them
    // to a schedule of its own, derived from when the device ticks happened to read them, and
    // move their timestamps by its drift estimate; under load, when ticks bunch up and packets
    // come in bursts, that schedule and the playout drifted apart for good.
    rtp_session_enable_jitter_buffer(session_, FALSE);
    rtp_session_enable_adaptive_jitter_compensation(session_, FALSE);
    // Symmetric RTP off: the destination never moves to wherever packets come from. fromRemote
    // filters strangers instead.
    rtp_session_set_symmetric_rtp(session_, FALSE);
    // oRTP binds with address and port reuse by default, so a second channel (of this or any
    // other process) could take a port already in use and split its packets.
    rtp_session_set_reuseaddr(session_, FALSE);
    // RTCP reports every kDefaultRtcpIntervalMs (5000 ms) until setRtcpInterval changes it.
    rtp_session_set_rtcp_report_interval(session_, kDefaultRtcpIntervalMs);
    // Seeds the flags from the profile copy: at first only the shared profile's telephone-event
    // numbers read as events.
    for (int n = 0; n < kPayloadNumbers; ++n) {
        readsEvents_[static_cast<size_t>(n)] =
            isTelephoneEvent(rtp_profile_get_payload(profile_, n));
    }
    // Both signals carry this as userData; the free functions above cast it back to RtpLink.
    rtp_session_signal_connect(session_, "telephone-event",
                               reinterpret_cast<RtpCallback>(onTelephoneEventSignal), this);
    rtp_session_signal_connect(session_, "telephone-event_packet",
                               reinterpret_cast<RtpCallback>(onTelephoneEventPacketSignal), this);
    // The tap starts with the SSRC the session was created with; setLocalSsrc keeps the two in
    // step after that.
    tap_.setLocalSsrc(rtp_session_get_send_ssrc(session_));
    installTransports();
}

// The session is destroyed in the body, before the member unique_ptrs free the Endpoints and the
// flattener, so oRTP can no longer call into them. The profile goes last because the session used
// it.
RtpLink::~RtpLink() {
    if (session_ != nullptr) {
        rtp_session_destroy(session_);
        session_ = nullptr;
        // Destroying a socket of the kit starts the failed-send count afresh.
        FailedSendCounter::reset();
    }
    rtp_profile_destroy(profile_);
}

// Replaces the endpoints of the session's RTP and RTCP meta transports with ours. On the RTCP side
// the flattener is appended before the channel hook, so the hook runs after the flattener on
// outgoing RTCP.
void RtpLink::installTransports() {
    RtpTransport* rtp = nullptr;
    RtpTransport* rtcp = nullptr;
    rtp_session_get_transports(session_, &rtp, &rtcp);
    auto makeEndpoint = [this](bool isRtcp) {
        auto e = std::make_unique<Endpoint>();
        e->owner = this;
        e->rtcp = isRtcp;
        e->transport.data = e.get();
        e->transport.session = session_;
        e->transport.t_getsocket = endpointSocket;
        e->transport.t_sendto = endpointSendTo;
        e->transport.t_recvfrom = endpointRecvFrom;
        e->transport.t_close = endpointClose;
        e->transport.t_destroy = endpointDestroy;
        return e;
    };
    rtpEndpoint_ = makeEndpoint(false);
    rtcpEndpoint_ = makeEndpoint(true);
    meta_rtp_transport_set_endpoint(rtp, &rtpEndpoint_->transport);
    meta_rtp_transport_set_endpoint(rtcp, &rtcpEndpoint_->transport);

    rtcpFlattener_ = std::make_unique<RtpTransportModifier>();
    // Zeroes every field of the C struct that is not set below (data, session and the rest).
    std::memset(rtcpFlattener_.get(), 0, sizeof(RtpTransportModifier));
    rtcpFlattener_->t_process_on_send = flattenOnSend;
    rtcpFlattener_->t_process_on_receive = passOnReceive;
    rtcpFlattener_->t_destroy = flattenDestroy;
    meta_rtp_transport_append_modifier(rtcp, rtcpFlattener_.get());

    // Either hook may be null; only the ones that exist are appended.
    ChannelModifiers hooks = TransportHooks::create(channelId_);
    if (hooks.rtp != nullptr) {
        meta_rtp_transport_append_modifier(rtp, hooks.rtp);
    }
    if (hooks.rtcp != nullptr) {
        meta_rtp_transport_append_modifier(rtcp, hooks.rtcp);
    }
}

// Validation runs before oRTP is touched. For example, rtpPort 65535 with rtcpPort -1 would need
// RTCP on 65536, so it gives InvalidPort, while 65535 with an explicit rtcpPort is accepted. The
// descriptor probe rules out a process that could not open the two sockets.
RtpLink::BindResult RtpLink::bind(const std::string& ip, int rtpPort, int rtcpPort) {
    sockaddr_storage probe{};
    if (!parseAddress(ip, 0, probe)) {
        return BindResult::InvalidIp;
    }
    if (rtpPort < 0 || rtpPort > 65535 || rtcpPort > 65535 ||
        (rtpPort != 0 && rtcpPort < 0 && rtpPort == 65535)) {
        return BindResult::InvalidPort;
    }
    if (!socketsAvailable(probe.ss_family)) {
        return BindResult::InvalidSocket;
    }
    // Up to 32 kernel-chosen candidates are tried. If the candidate is 40000, RTCP goes on 40001
    // unless rtcpPort names another port. A failed set_local_addr (for example, when the RTCP port
    // is taken) moves on to a new candidate. If no candidate can be had at all, the loop stops
    // early.
    if (rtpPort == 0) {
        // A free pair: the peer's default RTCP port is ours plus one.
        for (int attempt = 0; attempt < 32; ++attempt) {
            int candidate = 0;
            if (!freePortPair(ip, candidate)) {
                break;
            }
            int rtcp = rtcpPort < 0 ? candidate + 1 : rtcpPort;
            if (rtp_session_set_local_addr(session_, ip.c_str(), candidate, rtcp) == 0) {
                bound_ = true;
                localIp_ = ip;
                return BindResult::Ok;
            }
        }
        return BindResult::BindFailed;
    }
    int rtcp = rtcpPort < 0 ? rtpPort + 1 : rtcpPort;
    // A failure leaves bound_ false, so localRtpPort() reports 0 and receive() returns at once.
    if (rtp_session_set_local_addr(session_, ip.c_str(), rtpPort, rtcp) != 0) {
        bound_ = false;
        return BindResult::BindFailed;
    }
    bound_ = true;
    localIp_ = ip;
    return BindResult::Ok;
}

// The returned length always matches the family of what is written to target. For example, with
// the socket bound to :: and an IPv4 peer a.b.c.d:5004, the target becomes ::ffff:a.b.c.d port
// 5004 with length sizeof(sockaddr_in6). If getsockname fails, the stored address is used as it
// is.
socklen_t RtpLink::destinationFor(bool rtcp, sockaddr_storage& target) const {
    const sockaddr_storage& to = rtcp ? remoteRtcp_ : remoteRtp_;
    target = to;
    // A socket bound for IPv6 reaches IPv4 peers through mapped addresses.
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(sessionSocket(session_, rtcp), reinterpret_cast<sockaddr*>(&local),
                      &localLength) == 0 &&
        local.ss_family == AF_INET6 && to.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&to);
        sockaddr_in6 mapped{};
        mapped.sin6_family = AF_INET6;
        mapped.sin6_port = v4->sin_port;
        mapped.sin6_addr.s6_addr[10] = 0xff;
        mapped.sin6_addr.s6_addr[11] = 0xff;
        std::memcpy(&mapped.sin6_addr.s6_addr[12], &v4->sin_addr, 4);
        std::memcpy(&target, &mapped, sizeof mapped);
        return sizeof(sockaddr_in6);
    }
    return to.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

// Both descriptors are checked before either is copied. F_DUPFD_CLOEXEC gives each copy
// close-on-exec. If only one copy succeeds, it is closed again so nothing leaks.
RtpLink::BindResult RtpLink::adoptSockets(int rtpSocket, int rtcpSocket) {
    sockaddr_storage rtpLocal{};
    sockaddr_storage rtcpLocal{};
    if (!boundDatagramSocket(rtpSocket, rtpLocal) || !boundDatagramSocket(rtcpSocket, rtcpLocal)) {
        return BindResult::InvalidSocket;
    }
    const int rtp = ::fcntl(rtpSocket, F_DUPFD_CLOEXEC, 0);
    const int rtcp = ::fcntl(rtcpSocket, F_DUPFD_CLOEXEC, 0);
    if (rtp < 0 || rtcp < 0) {
        for (int fd : {rtp, rtcp}) {
            if (fd >= 0) ::close(fd);
        }
        return BindResult::InvalidSocket;
    }
    if (bound_) {
        // Sockets from an earlier bind or adoption are released before the new ones are installed.
        rtp_session_release_sockets(session_);
    }
    rtp_session_set_sockets(session_, rtp, rtcp);
    // The family and local ports are written into the session directly, so localRtpPort(),
    // localRtcpPort() and destinationFor see the adopted sockets' values.
    session_->rtp.gs.sockfamily = rtpLocal.ss_family;
    session_->rtcp.gs.sockfamily = rtcpLocal.ss_family;
    session_->rtp.gs.loc_port = portOf(rtpLocal);
    session_->rtcp.gs.loc_port = portOf(rtcpLocal);
    bound_ = true;
    localIp_ = addressText(rtpLocal);
    return BindResult::Ok;
}

// 0 while unbound; after a bind or adoption, the port oRTP reports for the session.
int RtpLink::localRtpPort() const { return bound_ ? rtp_session_get_local_port(session_) : 0; }

int RtpLink::localRtcpPort() const {
    return bound_ ? rtp_session_get_local_rtcp_port(session_) : 0;
}

// With rtpPort 5004 and rtcpPort -1, RTCP goes to 5005. The stored fields change only after oRTP
// accepts the address, so a failure leaves the previous destination in effect.
RtpLink::DestinationResult RtpLink::setDestination(const std::string& ip, int rtpPort,
                                                   int rtcpPort) {
    int rtcp = rtcpPort < 0 ? rtpPort + 1 : rtcpPort;
    sockaddr_storage rtpAddr{};
    sockaddr_storage rtcpAddr{};
    if (!parseAddress(ip, rtpPort, rtpAddr) || !parseAddress(ip, rtcp, rtcpAddr)) {
        return DestinationResult::InvalidIp;
    }
    // Without a local receiver the session opens its sockets here. Checked first: oRTP's
    // own path for a socket it cannot open loses memory.
    if ((!bound_ && !socketsAvailable(rtpAddr.ss_family)) ||
        rtp_session_set_remote_addr_and_port(session_, ip.c_str(), rtpPort, rtcp) != 0) {
        return DestinationResult::InvalidSocket;
    }
    remoteRtp_ = rtpAddr;
    remoteRtcp_ = rtcpAddr;
    remoteIp_ = ip;
    remoteRtpPort_ = rtpPort;
    remoteRtcpPort_ = rtcp;
    hasDestination_ = true;
    return DestinationResult::Ok;
}

// Before any destination is set, every sender is accepted. After that, address and port must both
// match in canonical form, so an IPv4 peer arriving as a mapped address on an IPv6 socket still
// matches.
bool RtpLink::fromRemote(const sockaddr* from, socklen_t length, bool rtcp) const {
    if (!hasDestination_) {
        return true;
    }
    uint8_t a[16];
    uint8_t b[16];
    uint16_t portA = 0;
    uint16_t portB = 0;
    const sockaddr_storage& remote = rtcp ? remoteRtcp_ : remoteRtp_;
    if (!canonical(from, length, a, portA) ||
        !canonical(reinterpret_cast<const sockaddr*>(&remote), sizeof remote, b, portB)) {
        return false;
    }
    return portA == portB && std::memcmp(a, b, sizeof a) == 0;
}

// Outgoing RTCP reaches the tap before the send is attempted, so the tap sees it even when the
// send fails. A chained message is copied into one contiguous buffer first.
int RtpLink::endpointSend(bool rtcp, msgb* message, int flags, const sockaddr* to,
                          socklen_t toLength) {
    if (rtcp) {
        if (message->b_cont == nullptr) {
            tap_.onOutgoing(message->b_rptr,
                            static_cast<size_t>(message->b_wptr - message->b_rptr));
        } else {
            std::vector<uint8_t> copy;
            for (const mblk_t* m = message; m != nullptr; m = m->b_cont) {
                copy.insert(copy.end(), m->b_rptr, m->b_wptr);
            }
            tap_.onOutgoing(copy.data(), copy.size());
        }
    }
    // oRTP takes sockets handed to it as connected and names no destination: ours is the
    // negotiated one.
    sockaddr_storage destination{};
    // Only when oRTP names no destination itself; a target oRTP supplies is used unchanged.
    if (to == nullptr && hasDestination_) {
        toLength = destinationFor(rtcp, destination);
        to = reinterpret_cast<const sockaddr*>(&destination);
    }
    // The second argument is TRUE for the RTP socket. errno is saved at once so the counter and
    // trace calls cannot overwrite it before it is logged.
    int result = rtp_session_sendto(session_, rtcp ? FALSE : TRUE, message, flags, to, toLength);
    if (result < 0) {
        int error = errno;
        FailedSendCounter::increment();
        Trace::add(kTraceError, kTraceTransport, channelId_, "UdpSocketPosix::SendTo() error: %d",
                   error);
    }
    return result;
}

// The buffer capacity is saved because each read overwrites *fromLength. Inside receive(), a
// socket already found empty returns EWOULDBLOCK without a system call. Outside receive(), drained
// stays false.
int RtpLink::endpointReceive(bool rtcp, msgb* message, int flags, sockaddr* from,
                             socklen_t* fromLength) {
    const socklen_t capacity = *fromLength;
    bool& drained = drained_[rtcp ? 1 : 0];
    if (inReceive_ && drained) {
        errno = EWOULDBLOCK;
        return -1;
    }
    // Loops past rejected datagrams and returns the first accepted one. A would-block marks the
    // socket drained only during receive(). A zero or error result is returned as it is.
    for (;;) {
        *fromLength = capacity;
        int n =
            rtp_session_recvfrom(session_, rtcp ? FALSE : TRUE, message, flags, from, fromLength);
        if (n <= 0) {
            if (n < 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
                drained = inReceive_;
            }
            return n;
        }
        if (!fromRemote(from, *fromLength, rtcp)) {
            continue;  // not our peer: dropped unseen
        }
        // The limit works out to UDP_MAX_SIZE, since kReceiveBufferBytes adds the headroom on top
        // of it.
        if (n > kReceiveBufferBytes - TransportHooks::kReceiveHeadroom) {
            continue;  // larger than any voice datagram, and no room left to expand it
        }
        // The received bytes are read from b_wptr here, in both the tap call and the version
        // check.
        if (rtcp) {
            tap_.onIncoming(message->b_wptr, static_cast<size_t>(n), PacketModeFlag::isOn());
        } else {
            // The RTP version is the top two bits of the first byte.
            uint8_t version = static_cast<uint8_t>(message->b_wptr[0] >> 6);
            if (version >= 2) {  // standard (2) or compact (3) RTP
                listener_.onRtpDatagram();
            }
        }
        return n;
    }
}

void RtpLink::setSendPayloadType(int payloadType) {
    rtp_session_set_send_payload_type(session_, payloadType);
}

// sendEventPayloadType_ changes before the loop, so refreshProfileEntry already sees the new
// number. The old number is refreshed back to its bound or shared meaning, and the new number
// becomes events. If the rate changed, every number that currently reads events is rebuilt at the
// new rate.
void RtpLink::setTelephoneEventPayloadType(int payloadType, int clockRate) {
    const int previous = sendEventPayloadType_;
    const bool rateChanged = clockRate != eventClockRate_;
    sendEventPayloadType_ = payloadType;
    eventClockRate_ = clockRate;
    for (int n = 0; n < kPayloadNumbers; ++n) {
        if (n == previous || n == payloadType || (rateChanged && readsTelephoneEvents(n))) {
            refreshProfileEntry(n);
        }
    }
}

// Numbers outside 0..127 are ignored. A null row is stored too and clears the entry, so that
// number reads neither as events nor as a codec.
void RtpLink::bindReceivePayload(int payloadType, const CodecTableRow* row) {
    if (payloadType < 0 || payloadType >= kPayloadNumbers) return;
    receiveBindings_[payloadType] = row;
    refreshProfileEntry(payloadType);
}

// Out-of-range numbers read as false rather than indexing past the array.
bool RtpLink::readsTelephoneEvents(int payloadType) const {
    return payloadType >= 0 && payloadType < kPayloadNumbers &&
           readsEvents_[static_cast<size_t>(payloadType)];
}

// What the session reads under a number: the call's binding of it; else, for the number our
// events go out under, events (a far end that gave them the same number both ways sends them
// there); else the shared profile's entry.
void RtpLink::refreshProfileEntry(int n) {
    // A bound non-event row takes the shared profile's entry under the row's inst.pltype. For
    // example, binding 96 to a row whose pltype is 0 makes 96 read as PCMU. Event entries are mono
    // at eventClockRate_. The old entry is destroyed only after the new one is in place, and
    // readsEvents_ follows the result.
    const PayloadType* base = nullptr;
    bool events = false;
    if (const auto bound = receiveBindings_.find(n); bound != receiveBindings_.end()) {
        const CodecTableRow* row = bound->second;
        events = row != nullptr && row->kind == CodecKind::TelephoneEvent;
        if (row != nullptr && !events)
            base = rtp_profile_get_payload(sharedProfile(), row->inst.pltype);
    } else if (n == sendEventPayloadType_) {
        events = true;
    } else {
        base = rtp_profile_get_payload(sharedProfile(), n);
        events = isTelephoneEvent(base);
    }
    PayloadType* wanted = events ? cloneWith(payload_type_telephone_event, eventClockRate_, 1)
                          : base != nullptr ? payload_type_clone(base)
                                            : nullptr;
    PayloadType* old = rtp_profile_get_payload(profile_, n);
    rtp_profile_set_payload(profile_, n, wanted);
    if (old != nullptr) payload_type_destroy(old);  // the copy's own (clone_full)
    readsEvents_[static_cast<size_t>(n)] = events;
}

// Returns -1 with no destination or when packet creation fails, otherwise oRTP's send result. The
// session's send payload type changes only when it differs from the one asked for.
int RtpLink::sendPacket(int payloadType, const uint8_t* payload, size_t length, uint32_t timestamp,
                        bool marker) {
    if (!hasDestination_) {
        return -1;
    }
    if (rtp_session_get_send_payload_type(session_) != payloadType) {
        rtp_session_set_send_payload_type(session_, payloadType);
    }
    mblk_t* packet = rtp_session_create_packet(session_, RTP_FIXED_HEADER_SIZE, payload, length);
    if (packet == nullptr) {
        return -1;
    }
    rtp_set_markbit(packet, marker ? 1 : 0);
    return rtp_session_sendm_with_ts(session_, packet, timestamp);
}

// The volume is masked to 6 bits and the duration goes out big-endian; for example, a duration of
// 800 gives bytes 0x03, 0x20. The payload type is set on this packet alone, so the send payload
// type used for audio stays unchanged.
int RtpLink::sendTelephoneEvent(const DtmfPacket& p) {
    if (!hasDestination_) {
        return -1;
    }
    // Built here rather than by oRTP, which takes the sequence number only for a number its
    // profile gives telephone-event: the number we send events under may be one the call
    // reads as something else (RFC 4733 2.3 payload: event, end bit and volume, duration).
    const uint8_t payload[4] = {
        p.event, static_cast<uint8_t>((p.end ? 0x80 : 0) | (p.volume & 0x3f)),
        static_cast<uint8_t>(p.duration >> 8), static_cast<uint8_t>(p.duration & 0xff)};
    mblk_t* packet =
        rtp_session_create_packet(session_, RTP_FIXED_HEADER_SIZE, payload, sizeof payload);
    if (packet == nullptr) {
        return -1;
    }
    rtp_set_payload_type(packet, sendEventPayloadType_);
    rtp_set_markbit(packet, p.marker ? 1 : 0);
    return rtp_session_sendm_with_ts(session_, packet, p.timestamp);
}

// Goes straight to the socket, past the session and its transport chain: no RTP header is added,
// and neither the hooks nor the tap see the datagram. Errors are counted and traced like those in
// endpointSend.
int RtpLink::sendRaw(const uint8_t* data, size_t length, bool rtcp) {
    if (!hasDestination_ || !bound_) {
        return -1;
    }
    ortp_socket_t fd = sessionSocket(session_, rtcp);
    sockaddr_storage target{};
    const socklen_t toLength = destinationFor(rtcp, target);
    ssize_t n = ::sendto(fd, data, length, 0, reinterpret_cast<const sockaddr*>(&target), toLength);
    if (n < 0) {
        int error = errno;
        FailedSendCounter::increment();
        Trace::add(kTraceError, kTraceTransport, channelId_, "UdpSocketPosix::SendTo() error: %d",
                   error);
        return -1;
    }
    return static_cast<int>(n);
}

// Each call clears both drained flags, then reads until the session has nothing due. The payload
// pointer handed to sink is valid only during that call, since the message is freed right after.
// Packets with no readable payload are freed without reaching sink.
void RtpLink::receive(uint32_t userTimestamp,
                      const std::function<void(const ReceivedPacket&)>& sink) {
    if (!bound_) {
        return;
    }
    inReceive_ = true;
    drained_[0] = drained_[1] = false;
    while (mblk_t* m = rtp_session_recvm_with_ts(session_, userTimestamp)) {
        unsigned char* payload = nullptr;
        int length = rtp_get_payload(m, &payload);
        if (length >= 0 && payload != nullptr) {
            ReceivedPacket p{static_cast<int>(rtp_get_payload_type(m)),
                             static_cast<uint16_t>(rtp_get_seqnumber(m)),
                             static_cast<uint32_t>(rtp_get_timestamp(m)),
                             static_cast<uint32_t>(rtp_get_ssrc(m)),
                             rtp_get_markbit(m) != 0,
                             payload,
                             static_cast<size_t>(length)};
            sink(p);
        }
        freemsg(m);
    }
    inReceive_ = false;
}

// Passes straight to rtp_session_resync for this link's session.
void RtpLink::resyncReceive() { rtp_session_resync(session_); }

// The flag is kept here so rtcpEnabled() can report it without asking oRTP.
void RtpLink::setRtcpEnabled(bool enabled) {
    rtcpEnabled_ = enabled;
    rtp_session_enable_rtcp(session_, enabled ? TRUE : FALSE);
}

void RtpLink::setRtcpInterval(int milliseconds) {
    rtp_session_set_rtcp_report_interval(session_, milliseconds);
}

// The tap's idea of the local SSRC changes together with the session's.
void RtpLink::setLocalSsrc(uint32_t ssrc) {
    rtp_session_set_ssrc(session_, ssrc);
    tap_.setLocalSsrc(ssrc);
}

uint32_t RtpLink::localSsrc() const { return rtp_session_get_send_ssrc(session_); }

// remoteSsrcKnown() stays false until the first call here; nothing on the receive path sets it.
void RtpLink::setRemoteSsrc(uint32_t ssrc) {
    remoteSsrc_ = ssrc;
    remoteSsrcKnown_ = true;
    tap_.setRemoteSsrc(ssrc, true);
}

// Read from the session's statistics on every call; nothing is cached here.
uint64_t RtpLink::packetsSent() const { return rtp_session_get_stats(session_)->packet_sent; }
uint64_t RtpLink::bytesSent() const { return rtp_session_get_stats(session_)->sent; }
uint64_t RtpLink::packetsReceived() const { return rtp_session_get_stats(session_)->packet_recv; }
uint64_t RtpLink::bytesReceived() const { return rtp_session_get_stats(session_)->hw_recv; }

// Packets that came too late to be played plus those oRTP discarded, taken from the session's
// statistics.
uint64_t RtpLink::lateOrDiscarded() const {
    const rtp_stats_t* s = rtp_session_get_stats(session_);
    return s->outoftime + s->discarded;
}

}  // namespace voice
