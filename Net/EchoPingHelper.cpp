/*
 * Keeps the pinger's resolved numeric address under a lock and gives it to the delegate when the
 * echoes end.
 */
#include "Net/EchoPingHelper.h"

std::string EchoPingHelper::host() const {
    std::lock_guard lock(mutex_);
    return host_;
}

void EchoPingHelper::started(const std::string& numericAddress) {
    std::lock_guard lock(mutex_);
    host_ = numericAddress;
}

void EchoPingHelper::ended(bool) {
    if (delegate_) delegate_->pingEnd(host());
}
