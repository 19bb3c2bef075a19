#pragma once
// Picks the SIP server and port for direct calls. A ping run pings every server of a list at
// once, each on a thread of its own, and keeps the first one whose echoes are done as the
// setting `voip`. A port probe registers the soft phone on each port of a list in turn, on the
// server `voip`, and keeps the first port whose registration is answered 200 or 403 as the
// setting `voipPort`; when none does, the last port of the list.
//
// A run asked for while another is pinging waits until the running one has a winner, or until
// all of its hosts have ended without one; a probe asked for while another probes waits until
// neither a probe nor a ping run is going on. Held by a shared pointer: while probing it is
// the soft phone's (weakly held) delegate.
#include "voip/signalling/softphone/SoftPhoneControllerDelegate.h"

#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class EchoPingHelper;

class ClientPingControl : public SoftPhoneControllerDelegate,
                          public std::enable_shared_from_this<ClientPingControl> {
public:
    static constexpr int kNotFound = 2147483647;

    static std::shared_ptr<ClientPingControl> create();
    // Ends running pings at their next turn (without a report) and waits for every thread.
    ~ClientPingControl() override;
    ClientPingControl(const ClientPingControl&) = delete;
    ClientPingControl& operator=(const ClientPingControl&) = delete;

    // Any thread. Nothing for an empty list or a count below 1.
    void startPingWithHostList(const std::vector<std::string>& hosts, int count);
    // Any thread. Ports as decimal texts.
    void startFindPortWithPortList(const std::vector<std::string>& ports);

    bool isPinging() const;
    bool isFindPort() const;
    int findIndex() const;
    int currentPort() const;
    // Tests and shutdown: waits (real time) until no run pings, no probe runs and nothing waits.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;

    void softPhoneCallBack(int event, int state, const std::string& description, int reason) override;

private:
    struct PingRun {
        std::vector<std::string> hosts;
        int count = 0;
    };
    struct PingThread {
        std::thread thread;
        std::shared_ptr<EchoPingHelper> helper;
        std::shared_ptr<std::atomic<bool>> done;  // set as the thread's last act
    };
    class RunMember;

    ClientPingControl();
    void beginRun(PingRun run);               // mutex_ held
    void hostReported(std::uint64_t run, const std::string& address);
    void hostEnded(std::uint64_t run);
    void runEnded();                          // mutex_ held: the current run has no pinging left
    void startPendingWork();                  // mutex_ held
    void beginProbe(std::vector<std::string> ports);  // mutex_ held
    void tryPort(std::uint64_t probe);        // worker thread
    void endProbe();                          // mutex_ held: saves currentPort_
    bool idle() const;                        // mutex_ held

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Ping runs.
    std::vector<std::string> ipList_;
    int pingCount_ = 0;
    bool isPinging_ = false;
    std::uint64_t runId_ = 0;
    int hostsLeft_ = 0;
    std::deque<PingRun> waitingRuns_;
    std::vector<PingThread> threads_;
    bool closing_ = false;
    // Port probes.
    std::vector<std::string> porList_;
    int findIndex_ = kNotFound;
    int currentPort_ = 0;
    bool isFindPort_ = false;
    std::uint64_t probeId_ = 0;
    std::optional<std::vector<std::string>> waitingProbe_;
    // Registrations and the start of waiting work run here, never on a caller's thread.
    std::unique_ptr<platform::LoopThread> worker_;
};
