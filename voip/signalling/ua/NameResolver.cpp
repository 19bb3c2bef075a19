#include "voip/signalling/ua/NameResolver.h"

namespace ua {

NameResolver::NameResolver(std::function<void()> answered) : answered_(std::move(answered)) {}

NameResolver::~NameResolver() { stop(); }

void NameResolver::lookUp(const std::string& host, int family) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!asked_.insert({host, family}).second) return;
    queue_.emplace_back(host, family);
    // Started at the first look-up: a stack that never meets a name keeps no idle thread.
    if (!thread_.joinable()) {
        stopping_ = false;
        thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

std::vector<NameResolver::Answer> NameResolver::takeAnswers() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<Answer> taken;
    taken.swap(answers_);
    for (const Answer& answer : taken) asked_.erase({answer.host, answer.family});
    return taken;
}

void NameResolver::stop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> guard(mutex_);
    asked_.clear();
    answers_.clear();
}

void NameResolver::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        const Key key = queue_.front();
        queue_.pop_front();
        lock.unlock();
        Answer answer;
        answer.host = key.first;
        answer.family = key.second;
        answer.found = resolve_address(key.first, 0, key.second, answer.address);
        lock.lock();
        if (stopping_) return;
        answers_.push_back(std::move(answer));
        lock.unlock();
        answered_();
        lock.lock();
    }
}

}  // namespace ua
