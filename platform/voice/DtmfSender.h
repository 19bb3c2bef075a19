#pragma once
// Out-of-band telephone events (RFC 4733) of one channel: a queue of key presses turned into
// packets on the channel's 10 ms send ticks. An event goes out as a first packet with the
// marker set, an update every 20 ms with the duration so far, and three end packets; a short
// pause separates queued events. Speech packets are held back while an event is under way.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace voice {

struct DtmfPacket {
    uint8_t event = 0;
    bool end = false;
    bool marker = false;
    uint8_t volume = 0;      // attenuation in dB
    uint16_t duration = 0;   // in clock units since the event began
    uint32_t timestamp = 0;  // clock units: where the event began
};

class DtmfSender {
public:
    static constexpr size_t kMaxQueued = 32;
    static constexpr int kPauseMs = 40;

    // False when the queue is full.
    bool enqueue(uint8_t event, int durationMs, uint8_t attenuationDb);
    // An event is being sent or waits: speech must stay quiet.
    bool busy() const;
    void clear();
    // One 10 ms tick at send timestamp `nowTs` of a `clockRate` Hz stream.
    void tick(uint32_t nowTs, int clockRate, std::vector<DtmfPacket>& out);

private:
    struct Pending {
        uint8_t event;
        int durationMs;
        uint8_t attenuation;
    };
    std::deque<Pending> queue_;
    bool sending_ = false;
    Pending current_{};
    uint32_t startTs_ = 0;
    int elapsedMs_ = 0;
    int pauseMs_ = 0;
};

}  // namespace voice
