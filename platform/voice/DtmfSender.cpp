/*
 * Runs queued telephone events through a per-tick state machine. While idle it counts down a
 * pause; while sending, one event's elapsed time grows by 10 ms on each tick. tick must be called
 * once per 10 ms and appends any due packets to out. Every packet of one event carries the
 * timestamp of the tick on which it started.
 */
#include "platform/voice/DtmfSender.h"

#include <algorithm>

namespace voice {

bool DtmfSender::enqueue(uint8_t event, int durationMs, uint8_t attenuationDb) {
    if (queue_.size() >= kMaxQueued) {
        return false;
    }
    queue_.push_back({event, durationMs, attenuationDb});
    return true;
}

bool DtmfSender::busy() const { return sending_ || !queue_.empty(); }

void DtmfSender::clear() {
    queue_.clear();
    sending_ = false;
    pauseMs_ = 0;
}

void DtmfSender::tick(uint32_t nowTs, int clockRate, std::vector<DtmfPacket>& out) {
    if (!sending_) {
        if (pauseMs_ > 0) {
            // kPauseMs of 40 leaves four idle ticks before the next event starts.
            pauseMs_ -= 10;
            return;
        }
        if (queue_.empty()) {
            return;
        }
        current_ = queue_.front();
        queue_.pop_front();
        sending_ = true;
        startTs_ = nowTs;
        elapsedMs_ = 0;
    }
    elapsedMs_ += 10;
    auto durationUnits = [clockRate](int ms) {
        return static_cast<uint16_t>(
            std::min<int64_t>(65535, static_cast<int64_t>(ms) * clockRate / 1000));
    };
    DtmfPacket p;
    p.event = current_.event;
    p.volume = current_.attenuation;
    p.timestamp = startTs_;
    // For a 100 ms event, packets go out at 10 ms with the marker, then at 20, 40, 60 and 80 ms,
    // then three end packets at 100 ms.
    if (elapsedMs_ >= current_.durationMs) {
        p.end = true;
        p.duration = durationUnits(current_.durationMs);
        for (int i = 0; i < 3; ++i) {
            out.push_back(p);
        }
        sending_ = false;
        pauseMs_ = kPauseMs;
        return;
    }
    // An event of 10 ms or less ends on its first tick and so never gets a marker packet.
    if (elapsedMs_ == 10 || elapsedMs_ % 20 == 0) {
        p.marker = elapsedMs_ == 10;
        p.duration = durationUnits(elapsedMs_);
        out.push_back(p);
    }
}

}  // namespace voice
