#pragma once
// The operator's media side for a call: an RTP endpoint on the operator's host that answers
// a call's media. In voice mode it runs a voice engine of its own on a file device: it plays
// a speech file into the call (over and over) and records what it hears, 16 kHz mono, in
// memory and optionally to a WAV file written when its media stops (a peer whose media never
// started writes none); received telephone events are kept. In echo mode it
// sends every RTP packet it receives from the call's remote endpoint straight back.
//
//   auto peer = RtpPeer::create(options, &error);   // binds its ports
//   SDP answer: peer->rtpPort();  once the remote endpoint is known:
//   peer->start(18, "127.0.0.1", clientRtpPort, 101);  ...  peer->stop();
//
// Packets are taken only from the remote address given to start; everything else is
// dropped. Every member may be called from any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace operator_sim {

enum class RtpPeerMode { Voice, Echo };

struct RtpPeerOptions {
    RtpPeerMode mode = RtpPeerMode::Voice;
    std::string localIp = "127.0.0.1";  // IPv4 or IPv6 text
    int localRtpPort = 0;               // 0: any free port (RTCP on the next one)
    std::string playWav;                // voice: played into the call; empty: silence
    std::string recordWav;              // voice: what was heard, 16 kHz mono; empty: not written
};

class RtpPeer {
public:
    virtual ~RtpPeer() = default;

    // A peer with its ports bound, or null with the reason in *error.
    static std::unique_ptr<RtpPeer> create(const RtpPeerOptions& options, std::string* error);

    virtual int rtpPort() const = 0;
    virtual int rtcpPort() const = 0;

    // The telephone-event payload type a static offer gives (RFC 4733 events at 8000 Hz).
    static constexpr int kStaticTelephoneEventPayloadType = 101;

    // Starts the media with the remote endpoint; RTCP goes to remoteRtpPort + 1. The payload
    // type picks the codec voice mode sends with (echo mode sends back what it gets); voice
    // mode sends and takes telephone events with the call's agreed event payload type (-1:
    // the call agreed on none). 0, or -1 for an address that is not an IPv4 or IPv6 text, a
    // port out of range, a codec or an event payload type the engine lacks, or a second start.
    virtual int start(int payloadType, const std::string& remoteIp, int remoteRtpPort,
                      int telephoneEventPayloadType) = 0;
    // The same with events at the static offer's number.
    int start(int payloadType, const std::string& remoteIp, int remoteRtpPort) {
        return start(payloadType, remoteIp, remoteRtpPort, kStaticTelephoneEventPayloadType);
    }
    // Before start: the call's SDP binds that number to that encoding ("SILK/16000"). Voice
    // mode sends that codec when start names the number, and reads packets under it as that
    // codec. Echo mode sends back whatever comes.
    virtual void bindPayload(int payloadType, const std::string& encoding) = 0;
    // Ends the media; the records stay. Safe to call more than once.
    virtual void stop() = 0;

    // RTP packets taken from the remote endpoint so far.
    virtual std::uint64_t packetsReceived() const = 0;
    // Voice mode: what was heard so far (16 kHz mono). Echo mode: empty.
    virtual std::vector<std::int16_t> heard() const = 0;
    // Voice mode: telephone events received (0-9, 10 '*', 11 '#', ...). Echo mode: empty.
    virtual std::vector<int> telephoneEvents() const = 0;
};

}  // namespace operator_sim
