/*
 * Implements SessionCore for tests: every request becomes one text line in requests_, and statuses
 * are fed back through the DisplayStatus callback handed to init. init keeps that callback and
 * shows "Ready" at once. showAtNextIteration only queues a status, and iterate drains the queue on
 * the thread that calls it, so queued statuses arrive only when the core iterates between init and
 * uninit. One mutex guards the lines, queue, callback, current call and on-the-wire set, while
 * settings and counters are atomics the test can touch while the core thread runs.
 */
#pragma once
// Stands in for the call core behind the session glue's interface until the real core is
// built into the library: records each request as one line and lets a test script what the
// core shows (display statuses) from its own iteration on the core thread.
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "voip/signalling/core/SessionCore.h"

namespace sessiontest {

class RecordingSessionCore : public SessionCore {
public:
    void setDeviceInfo(const std::optional<std::string>& platform,
                       const std::optional<std::string>& name,
                       const std::optional<std::string>& version) override {
        // Absent fields print as "(absent)" so a missing value and an empty string give different
        // lines; setDeviceInfo(std::nullopt, "n", "1") records "device (absent) n 1".
        const auto shown = [](const std::optional<std::string>& text) {
            return text ? *text : std::string("(absent)");
        };
        record("device " + shown(platform) + " " + shown(name) + " " + shown(version));
    }
    void init(DisplayStatus displayStatus) override {
        {
            std::lock_guard lock(mutex_);
            display_ = displayStatus;
        }
        record("init");
        // Shown through the argument, not display_, so "Ready" reaches the session synchronously
        // on the caller's thread, before anything queued with showAtNextIteration.
        displayStatus("Ready", 0, "");
    }
    void uninit() override {
        record("uninit");
        // After this, iterate still empties the queue but has no callback, so statuses queued past
        // uninit are dropped rather than kept for a later init.
        std::lock_guard lock(mutex_);
        display_ = nullptr;
    }
    void iterate() override {
        iterations_++;
        // Overwritten on every iteration, so iterateThread tells only the thread of the latest
        // call.
        iterateThread_ = std::this_thread::get_id();
        // Queue and callback are taken under the lock and used outside it, so a callback that
        // calls back into this core (record, currentCallId) does not deadlock on the non-recursive
        // mutex.
        std::vector<Shown> shows;
        DisplayStatus display;
        {
            std::lock_guard lock(mutex_);
            shows.swap(pending_);
            display = display_;
        }
        if (display)
            for (const Shown& shown : shows) display(shown.text, shown.code, shown.callId);
    }
    void setMediaEngine(qx_media_engine::MediaEngineInterface* engine) override {
        record(engine ? "engine set" : "engine cleared");
    }
    void setEmodelReport(const std::string& report) override { record("emodel " + report); }
    int sendDtmf(char key) override {
        record(std::string("dtmf ") + key);
        return engineResult_;
    }
    int setMute(bool mute) override {
        record(mute ? "mute on" : "mute off");
        return engineResult_;
    }
    int setHandsfree(bool on) override {
        record(on ? "handsfree on" : "handsfree off");
        return engineResult_;
    }
    int registerState() override { return registerState_; }
    int registerAccount(const SessionAccount& account) override {
        // Fields are joined by single spaces and sendRegister printed as 1 or 0; the call returns
        // 0 whatever registerState says.
        record("register " + account.identity + " " + account.proxy + " " + account.userId + " " +
               account.authUserId + " " + account.password.value() + " " + account.host + " " +
               (account.sendRegister ? "1" : "0"));
        return 0;
    }
    void unregisterAll() override { record("unregister"); }
    void invite(const std::string& number) override { record("invite " + number); }
    void terminateAllCalls() override { record("terminate"); }
    bool callEndOnTheWire(const std::string& callId) override {
        // Counted before the lookup, so every query shows in callEndOnTheWireAsked whether the
        // answer is true or false.
        ++endOnTheWireAsked_;
        std::lock_guard lock(mutex_);
        return onTheWire_.count(callId) > 0;
    }

    std::string currentCallId() override {
        std::lock_guard lock(mutex_);
        return currentCall_;
    }
    // The Call-ID of the core's call in progress (empty: none).
    void setCurrentCall(const std::string& callId) {
        std::lock_guard lock(mutex_);
        currentCall_ = callId;
    }

    // Shown by the core at its next iteration, on the core thread; callId names the call an
    // end or failure is about.
    void showAtNextIteration(const std::string& text, int code, const std::string& callId = "") {
        std::lock_guard lock(mutex_);
        pending_.push_back(Shown{text, code, callId});
    }
    void setEngineResult(int result) { engineResult_ = result; }
    void setRegisterState(int state) { registerState_ = state; }
    // What the core says of an ended call's messages (none on the wire by default).
    void setCallEndOnTheWire(const std::string& callId, bool onTheWire) {
        std::lock_guard lock(mutex_);
        if (onTheWire) {
            onTheWire_.insert(callId);
        } else {
            onTheWire_.erase(callId);
        }
    }
    int callEndOnTheWireAsked() const { return endOnTheWireAsked_; }

    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Counts exact matches only: after two setMute(true) calls, count("mute on") is 2 and
    // count("mute") is 0.
    int count(const std::string& request) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& r : requests_) n += r == request;
        return n;
    }
    // Only the request lines go; queued statuses, calls on the wire, the current call and the
    // counters stay.
    void clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }
    long iterations() const { return iterations_; }
    std::thread::id iterateThread() const { return iterateThread_; }

private:
    struct Shown {
        std::string text;
        int code;
        std::string callId;
    };
    void record(const std::string& request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<Shown> pending_;
    std::set<std::string> onTheWire_;
    std::string currentCall_;
    DisplayStatus display_;
    std::atomic<int> engineResult_{0};
    std::atomic<int> registerState_{13};
    std::atomic<int> endOnTheWireAsked_{0};
    std::atomic<long> iterations_{0};
    std::atomic<std::thread::id> iterateThread_{};
};

}  // namespace sessiontest
