/*
 * A process-wide fixed-size text log. append copies lines in one after another and restarts at the
 * buffer's start when a line would not fit. text returns the bytes up to the first zero byte, and
 * the free functions reach the shared instance.
 */
#include "voip/signalling/ua/FlowLog.h"

#include <cstring>

namespace ua {

FlowLog& FlowLog::shared() {
    static FlowLog log;
    return log;
}

void FlowLog::append(std::string_view line) {
    // A line longer than the whole log could never be kept terminated; keep its start.
    if (line.size() >= kLimit) line = line.substr(0, kLimit - 1);
    std::lock_guard<std::mutex> guard(mutex_);
    // With ">=", writes end at least one byte before kLimit. With a kLimit of 100, position 95 and
    // a 5-byte line, the sum is 100, so writing restarts at 0.
    if (position_ + line.size() >= kLimit) position_ = 0;
    std::memcpy(buffer_.data() + position_, line.data(), line.size());
    position_ += line.size();
}

void FlowLog::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    buffer_.fill(0);
    position_ = 0;
}

std::string FlowLog::text() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // strnlen is bounded by the buffer size, so the read never passes the end even when no zero
    // byte is found.
    return std::string(buffer_.data(), ::strnlen(buffer_.data(), buffer_.size()));
}

std::size_t FlowLog::position() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return position_;
}

void flow_log_append(std::string_view line) { FlowLog::shared().append(line); }
void flow_log_reset() { FlowLog::shared().reset(); }
std::string flow_log_text() { return FlowLog::shared().text(); }

} // namespace ua
