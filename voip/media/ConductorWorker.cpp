#include "voip/media/ConductorWorker.h"

namespace qx_media_engine {

ConductorWorker::~ConductorWorker() { stop(); }

void ConductorWorker::start(std::function<void()> tick) {
    if (thread_) return;
    thread_ = std::make_unique<platform::LoopThread>();
    timer_ = thread_->loop().schedule(kTickPeriod, std::move(tick), kTickPeriod);
}

void ConductorWorker::stop() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    thread_.reset();
}

}  // namespace qx_media_engine
