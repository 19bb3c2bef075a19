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
    // The wanted look-ups under way, each with the number of its run: a run whose look-up was
    // abandoned (and perhaps asked again since) finds another number or none, and drops its
    // answer.
    std::map<Key, std::uint64_t> underWay;
    std::vector<Answer> answers;
    std::size_t running = 0;  // threads inside a look-up, abandoned ones included
    std::uint64_t runs = 0;
};

NameResolver::NameResolver(std::function<void()> answered)
    : shared_(std::make_shared<Shared>()) {
    shared_->answered = std::move(answered);
}

NameResolver::~NameResolver() {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    shared_->answered = nullptr;
    shared_->waiting.clear();
    shared_->underWay.clear();
    shared_->answers.clear();
}

bool NameResolver::lookUp(const std::string& host, int family) {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    Shared& shared = *shared_;
    const Key key{host, family};
    const bool asked =
        shared.underWay.count(key) > 0 ||
        std::find(shared.waiting.begin(), shared.waiting.end(), key) != shared.waiting.end() ||
        std::any_of(shared.answers.begin(), shared.answers.end(), [&](const Answer& answer) {
            return answer.host == host && answer.family == family;
        });
    if (asked) return true;
    if (shared.waiting.size() >= kMaxWaiting) return false;
    shared.waiting.push_back(key);
    startWaiting(shared_);
    return true;
}

void NameResolver::keepOnly(const std::set<Key>& wanted) {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    Shared& shared = *shared_;
    shared.waiting.erase(std::remove_if(shared.waiting.begin(), shared.waiting.end(),
                                        [&](const Key& key) { return wanted.count(key) == 0; }),
                         shared.waiting.end());
    for (auto run = shared.underWay.begin(); run != shared.underWay.end();) {
        run = wanted.count(run->first) == 0 ? shared.underWay.erase(run) : std::next(run);
    }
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
    const std::size_t givenUp = shared.waiting.size() + shared.underWay.size();
    shared.waiting.clear();
    shared.underWay.clear();
    shared.answers.clear();
    return givenUp;
}

void NameResolver::startWaiting(const std::shared_ptr<Shared>& shared) {
    while (!shared->waiting.empty() && shared->running < kMaxAtOnce) {
        const Key key = shared->waiting.front();
        const std::uint64_t run = ++shared->runs;
        try {
            std::thread(&NameResolver::lookUpOnItsThread, shared, key, run).detach();
        } catch (const std::system_error&) {
            return;  // no thread now: it stays waiting for the next look-up's end
        }
        shared->waiting.pop_front();
        shared->underWay[key] = run;
        ++shared->running;
    }
}

void NameResolver::lookUpOnItsThread(std::shared_ptr<Shared> shared, Key key,
                                     std::uint64_t run) {
    Answer answer;
    answer.host = key.first;
    answer.family = key.second;
    answer.failure = look_up_address(key.first, 0, key.second, answer.address);
    answer.found = answer.failure == 0;
    std::lock_guard<std::mutex> guard(shared->mutex);
    --shared->running;
    const auto wanted = shared->underWay.find(key);
    if (wanted != shared->underWay.end() && wanted->second == run) {
        shared->underWay.erase(wanted);
        shared->answers.push_back(std::move(answer));
        if (shared->answered) shared->answered();
    }
    startWaiting(shared);
}

}  // namespace ua
