#pragma once
// The analytics kit's stand-in: the application starts it once with its key, report policy
// and channel, and screens count button presses by fixed event ids. Nothing leaves the
// device; the kit keeps the events in order so that tests and the log can see them.
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class AnalyticsKit {
public:
    struct Start {
        std::string appKey;
        int reportPolicy = 0;
        std::string channel;
    };

    static AnalyticsKit& shared();
    // Tests: forgets the start and every event.
    static void reset();

    void start(const std::string& appKey, int reportPolicy, const std::string& channel);
    void event(const std::string& eventId);

    bool started() const;
    Start startParameters() const;
    // Every event counted since the start (or the last reset), oldest first.
    std::vector<std::string> events() const;

private:
    mutable std::mutex mutex_;
    bool started_ = false;
    Start start_;
    std::vector<std::string> events_;
};

}  // namespace platform
