#pragma once
// A channel's RTP/RTCP session over oRTP: sockets, sending, receiving in sequence order,
// telephone events and statistics. Everything passes through our own transport endpoint, which
//  - accepts datagrams only from the negotiated remote address once one is set,
//  - counts refused sends in the process-wide FailedSendCounter,
//  - hands each RTP datagram to the listener and each RTCP packet to the report tap.
// Not thread-safe: the owning channel serialises every call under its lock.
#include "platform/voice/CodecTable.h"
#include "platform/voice/RtcpReportTap.h"

#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct _RtpSession;
struct _RtpProfile;
struct _RtpTransport;
struct _RtpTransportModifier;
struct msgb;

namespace voice {

struct DtmfPacket;

class RtpLink {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onRtpDatagram() = 0;
        virtual void onTelephoneEvent(int event) = 0;
        // Each packet of the call's telephone events as it is read: the session takes them
        // in, so receive() never hands them on.
        virtual void onTelephoneEventPacket(uint32_t ssrc, uint16_t sequence) = 0;
    };

    struct ReceivedPacket {
        int payloadType;
        uint16_t sequence;
        uint32_t timestamp;
        uint32_t ssrc;
        bool marker;
        const uint8_t* payload;
        size_t length;
    };

    enum class BindResult { Ok, InvalidIp, InvalidPort, InvalidSocket, BindFailed };
    enum class DestinationResult { Ok, InvalidIp, InvalidSocket };

    static constexpr int kDefaultRtcpIntervalMs = 5000;

    RtpLink(int channelId, Listener& listener);
    ~RtpLink();
    RtpLink(const RtpLink&) = delete;
    RtpLink& operator=(const RtpLink&) = delete;

    // rtpPort 0 binds a free even/odd pair; rtcpPort < 0 means rtpPort + 1.
    BindResult bind(const std::string& ip, int rtpPort, int rtcpPort);
    // The same on sockets the caller bound already (UDP datagram sockets): the session reads
    // and sends on copies of the descriptors it closes itself; the caller's stay open.
    // InvalidSocket for a descriptor that is no bound datagram socket or cannot be copied.
    BindResult adoptSockets(int rtpSocket, int rtcpSocket);
    bool bound() const { return bound_; }
    int localRtpPort() const;
    int localRtcpPort() const;
    const std::string& localIp() const { return localIp_; }

    // rtcpPort < 0 means rtpPort + 1. InvalidIp for an address that is no IPv4 or IPv6
    // literal; InvalidSocket when no socket can be had to send from.
    DestinationResult setDestination(const std::string& ip, int rtpPort, int rtcpPort);
    bool hasDestination() const { return hasDestination_; }
    const std::string& remoteIp() const { return remoteIp_; }
    int remoteRtpPort() const { return remoteRtpPort_; }
    int remoteRtcpPort() const { return remoteRtcpPort_; }

    void setSendPayloadType(int payloadType);
    // Telephone events go out with this payload type at that clock rate, the send codec's
    // (RFC 4733 2.1); packets of it that come in are read as events unless the call bound the
    // number to something else.
    void setTelephoneEventPayloadType(int payloadType, int clockRate);
    // What arrives under the number is what the call's SDP bound it to (RFC 3264 5.1): a
    // telephone-event row makes its packets events, read here and never handed to receive()'s
    // sink; any other row, or null for an encoding the kit lacks, makes them no events, even
    // under 101.
    void bindReceivePayload(int payloadType, const CodecTableRow* row);
    // Whether packets arriving under the number are read as telephone events.
    bool readsTelephoneEvents(int payloadType) const;
    int sendPacket(int payloadType, const uint8_t* payload, size_t length, uint32_t timestamp,
                   bool marker);
    int sendTelephoneEvent(const DtmfPacket& packet);
    // A datagram sent as it is from the RTP (or RTCP) socket to the destination.
    int sendRaw(const uint8_t* data, size_t length, bool rtcp);

    // Reads the sockets and calls `sink` for each packet due at receive time `userTimestamp`.
    void receive(uint32_t userTimestamp, const std::function<void(const ReceivedPacket&)>& sink);
    void resyncReceive();

    void setRtcpEnabled(bool enabled);
    bool rtcpEnabled() const { return rtcpEnabled_; }
    void setRtcpInterval(int milliseconds);
    void setLocalSsrc(uint32_t ssrc);
    uint32_t localSsrc() const;
    void setRemoteSsrc(uint32_t ssrc);
    uint32_t remoteSsrc() const { return remoteSsrc_; }
    bool remoteSsrcKnown() const { return remoteSsrcKnown_; }

    uint64_t packetsSent() const;
    uint64_t bytesSent() const;
    uint64_t packetsReceived() const;
    uint64_t bytesReceived() const;
    uint64_t lateOrDiscarded() const;
    RtcpReportTap& tap() { return tap_; }

    // For the endpoint callbacks.
    int endpointSend(bool rtcp, msgb* message, int flags, const sockaddr* to, socklen_t toLength);
    int endpointReceive(bool rtcp, msgb* message, int flags, sockaddr* from, socklen_t* fromLength);
    void telephoneEvent(int event) { listener_.onTelephoneEvent(event); }
    void telephoneEventPacket(uint32_t ssrc, uint16_t sequence) {
        listener_.onTelephoneEventPacket(ssrc, sequence);
    }

    struct Endpoint;  // our oRTP transport endpoint (defined in the .cpp)

private:
    bool fromRemote(const sockaddr* from, socklen_t length, bool rtcp) const;
    // The destination of the RTP (or RTCP) socket as that socket can send to it: an IPv4
    // destination as a mapped address for a socket bound for IPv6.
    socklen_t destinationFor(bool rtcp, sockaddr_storage& target) const;
    void installTransports();
    // Sets the profile's entry for the number from the call's bindings and the event number.
    void refreshProfileEntry(int payloadType);

    int channelId_;
    Listener& listener_;
    // The session's own copy of the shared profile: its entries follow the call's receive
    // bindings, and its telephone-event entries the event number and rate.
    _RtpProfile* profile_ = nullptr;
    static constexpr int kPayloadNumbers = 128;
    std::map<int, const CodecTableRow*> receiveBindings_;
    int sendEventPayloadType_ = CodecTable::kTelephoneEventSendPayload;
    int eventClockRate_ = 8000;
    std::array<bool, kPayloadNumbers> readsEvents_{};  // follows the profile's entries
    _RtpSession* session_ = nullptr;
    std::unique_ptr<Endpoint> rtpEndpoint_;
    std::unique_ptr<Endpoint> rtcpEndpoint_;
    std::unique_ptr<_RtpTransportModifier> rtcpFlattener_;
    bool bound_ = false;
    std::string localIp_;
    bool hasDestination_ = false;
    std::string remoteIp_;
    int remoteRtpPort_ = 0;
    int remoteRtcpPort_ = 0;
    sockaddr_storage remoteRtp_{};
    sockaddr_storage remoteRtcp_{};
    bool rtcpEnabled_ = true;
    // While receive() runs: which socket (RTP 0, RTCP 1) was found empty already. oRTP reads
    // both sockets on every call, and receive() calls it until it has nothing left: without
    // this, each packet would cost two more reads that cannot find anything new.
    bool inReceive_ = false;
    bool drained_[2] = {false, false};
    uint32_t remoteSsrc_ = 0;
    bool remoteSsrcKnown_ = false;
    RtcpReportTap tap_;
};

}  // namespace voice
