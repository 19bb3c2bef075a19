#pragma once
// A media relay for tests: sits between two RTP endpoints A and B on 127.0.0.1, forwards
// RTP and RTCP both ways through sockets of its own, and can delay and drop packets per
// direction. Each side sends to the relay's ports facing it and sees the relay's ports as
// its peer (so peers that accept media only from their negotiated address work through it).
// The relay's RTCP port facing each side is its RTP port + 1, where endpoints send RTCP
// unless told otherwise.
//
//   UdpRelay relay({aRtp, aRtcp}, {bRtp, bRtcp});
//   A's destination: relay.ports(Side::A), B's: relay.ports(Side::B)
//   relay.setDropEvery(Direction::AtoB, 10);  relay.setDelay(Direction::BtoA, 50ms);
//
// A side whose ports are not known yet (0) gets them later through setPeer; until then what
// is sent towards it is dropped and counted as lost.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace netphone::test {

class UdpRelay {
public:
    enum class Side { A, B };
    enum class Direction { AtoB = 0, BtoA = 1 };
    struct Ports {
        int rtp = 0;
        int rtcp = 0;
    };
    // Decides for RTP packet number `index` (0-based, per direction) whether it is lost.
    using DropRule = std::function<bool(std::uint64_t index)>;
    // Sees each RTP datagram of a direction as it comes in (on the relay's thread).
    using Tap = std::function<void(const std::uint8_t* data, std::size_t size)>;

    // Throws std::runtime_error when the relay's sockets cannot be opened.
    UdpRelay(Ports a, Ports b);
    ~UdpRelay();
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    // The relay's ports that `side` sends to (and receives from).
    Ports ports(Side side) const;
    // Where the relay delivers what it forwards to `side`.
    void setPeer(Side side, Ports ports);

    // Holds each packet of the direction this long. Packets already held keep their time.
    void setDelay(Direction direction, std::chrono::milliseconds delay);
    // Drops RTP packets number n-1, 2n-1, ... (every n-th); 0 drops none.
    void setDropEvery(Direction direction, int n);
    void setDropRule(Direction direction, DropRule rule);
    // Whether drop rules also apply to RTCP (off: RTCP always passes). An RTCP packet is
    // judged with the index the next RTP packet of its direction will get.
    void setDropRtcp(bool drop);
    void setTap(Direction direction, Tap tap);

    // RTP and RTCP packets forwarded and dropped so far.
    std::uint64_t forwarded(Direction direction) const;
    std::uint64_t dropped(Direction direction) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace netphone::test
