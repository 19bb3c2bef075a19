#include "voip/signalling/ua/NameResolver.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace ua {

// What the resolver and the threads of its look-ups share: each thread owns a reference, so a
// look-up abandoned by a resolver that is gone still ends on valid state.
struct NameResolver::Shared {
    std::mutex mutex;
    std::function<void()> answered;  // emptied when the resolver goes
    std::deque<Key> waiting;
    // Asked when the waiting line was full: each joins it as soon as there is room.
    std::deque<Key> forRoom;
    // The wanted look-ups under way, each with the number of its run: a run whose look-up was
    // abandoned (and perhaps asked again since) finds another number or none, and drops its
    // answer. Only these hold one of the kMaxAtOnce places.
    std::map<Key, std::uint64_t> underWay;
    std::vector<Answer> answers;
    std::size_t threads = 0;  // threads inside a look-up, abandoned ones included
    std::uint64_t runs = 0;
};

NameResolver::NameResolver(std::function<void()> answered) : shared_(std::make_shared<Shared>()) {
    shared_->answered = std::move(answered);
}

NameResolver::~NameResolver() {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    shared_->answered = nullptr;
    shared_->waiting.clear();
    shared_->forRoom.clear();
    shared_->underWay.clear();
    shared_->answers.clear();
}

bool NameResolver::asked(const Shared& shared, const Key& key) {
    const auto in = [&key](const std::deque<Key>& line) {
        return std::find(line.begin(), line.end(), key) != line.end();
    };
    return shared.underWay.count(key) > 0 || in(shared.waiting) || in(shared.forRoom) ||
           std::any_of(shared.answers.begin(), shared.answers.end(), [&](const Answer& answer) {
               return answer.host == key.first && answer.family == key.second;
           });
}

bool NameResolver::lookUp(const std::string& host, int family) {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    Shared& shared = *shared_;
    const Key key{host, family};
    if (asked(shared, key)) return true;
    if (shared.waiting.size() >= kMaxWaiting) return false;
    shared.waiting.push_back(key);
    startWaiting(shared_);
    return true;
}

bool NameResolver::lookUpWhenRoom(const std::string& host, int family) {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    Shared& shared = *shared_;
    const Key key{host, family};
    if (asked(shared, key)) return true;
    shared.forRoom.push_back(key);
    startWaiting(shared_);
    return shared.forRoom.empty() || shared.forRoom.back() != key;
}

void NameResolver::keepOnly(const std::set<Key>& wanted) {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    Shared& shared = *shared_;
    const auto unwanted = [&](const Key& key) { return wanted.count(key) == 0; };
    shared.waiting.erase(std::remove_if(shared.waiting.begin(), shared.waiting.end(), unwanted),
                         shared.waiting.end());
    shared.forRoom.erase(std::remove_if(shared.forRoom.begin(), shared.forRoom.end(), unwanted),
                         shared.forRoom.end());
    for (auto run = shared.underWay.begin(); run != shared.underWay.end();) {
        run = unwanted(run->first) ? shared.underWay.erase(run) : std::next(run);
    }
    // The places of the abandoned look-ups are free now, not when their threads return.
    startWaiting(shared_);
}

std::vector<NameResolver::Answer> NameResolver::takeAnswers() {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    std::vector<Answer> taken;
    taken.swap(shared_->answers);
    return taken;
}

std::size_t NameResolver::stop() {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    Shared& shared = *shared_;
    const std::size_t givenUp =
        shared.waiting.size() + shared.forRoom.size() + shared.underWay.size();
    shared.waiting.clear();
    shared.forRoom.clear();
    shared.underWay.clear();
    shared.answers.clear();
    return givenUp;
}

void NameResolver::startWaiting(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        while (!shared->forRoom.empty() && shared->waiting.size() < kMaxWaiting) {
            shared->waiting.push_back(shared->forRoom.front());
            shared->forRoom.pop_front();
        }
        if (shared->waiting.empty() || shared->underWay.size() >= kMaxAtOnce ||
            shared->threads >= kMaxThreads) {
            return;
        }
        const Key key = shared->waiting.front();
        const std::uint64_t run = ++shared->runs;
        try {
            std::thread(&NameResolver::lookUpOnItsThread, shared, key, run).detach();
        } catch (const std::system_error&) {
            return;  // no thread now: it stays waiting for the next look-up's end
        }
        shared->waiting.pop_front();
        shared->underWay[key] = run;
        ++shared->threads;
    }
}

void NameResolver::lookUpOnItsThread(std::shared_ptr<Shared> shared, Key key, std::uint64_t run) {
    Answer answer;
    answer.host = key.first;
    answer.family = key.second;
    answer.failure = look_up_address(key.first, 0, key.second, answer.address);
    answer.found = answer.failure == 0;
    std::lock_guard<std::mutex> guard(shared->mutex);
    --shared->threads;
    const auto wanted = shared->underWay.find(key);
    if (wanted != shared->underWay.end() && wanted->second == run) {
        shared->underWay.erase(wanted);
        shared->answers.push_back(std::move(answer));
        if (shared->answered) shared->answered();
    }
    startWaiting(shared);
}

}  // namespace ua
