/*
 * A thin owner handle that forwards cancel and the finished query to its shared transfer, and
 * cancels on destruction.
 */
#include "platform/net/HttpTask.h"

#include "platform/net/HttpTransfer.h"

namespace platform {

HttpTask::HttpTask(std::shared_ptr<HttpTransfer> transfer) : transfer_(std::move(transfer)) {}

HttpTask::~HttpTask() { cancel(); }

void HttpTask::cancel() {
    if (transfer_) transfer_->cancel();
}

bool HttpTask::isFinished() const { return !transfer_ || transfer_->isFinished(); }

} // namespace platform
