#pragma once
// ICMP echo ("ping") to one host. A pinger resolves its host when started, sends one echo
// request per sendPing() and reports, always on the run loop it was given and never from
// inside its own calls: that it started (with the host's numeric address), that an answer
// arrived, that it failed (name not resolved, no ICMP socket allowed) or that one echo could
// not be sent. Destroying a pinger on its loop's thread ends every report.
//
// The Linux pinger opens an unprivileged ICMP datagram socket (SOCK_DGRAM, IPPROTO_ICMP or
// IPPROTO_ICMPV6; allowed to the groups in net.ipv4.ping_group_range), else a raw ICMP socket
// (needs CAP_NET_RAW), else fails saying neither is allowed. Tests install a FakeIcmpPinger
// maker, whose answers follow the loop's clock.
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <condition_variable>
#include <vector>
#include <string>
#include <thread>

namespace platform {

class IcmpPingerDelegate {
public:
    virtual ~IcmpPingerDelegate() = default;
    virtual void pingerDidStart(const std::string& numericAddress) {}
    virtual void pingerDidReceiveResponse(std::uint16_t sequence) {}
    virtual void pingerDidFail(const std::string& error) {}
    virtual void pingerDidFailToSend(std::uint16_t sequence, const std::string& error) {}
};

class IcmpPinger {
public:
    // Makes a pinger for a host name or address that reports to `delegate` on `loop`.
    using Maker = std::function<std::unique_ptr<IcmpPinger>(const std::string& host, RunLoop& loop,
                                                            IcmpPingerDelegate& delegate)>;

    virtual ~IcmpPinger() = default;
    // Resolves the host and opens the socket; reports pingerDidStart or pingerDidFail.
    virtual void start() = 0;
    // One echo request; meaningful after pingerDidStart.
    virtual void sendPing() = 0;

    // Any thread. The process's maker: the Linux pinger unless a test installed another
    // (an empty maker goes back to it).
    static std::unique_ptr<IcmpPinger> make(const std::string& host, RunLoop& loop, IcmpPingerDelegate& delegate);
    static void setMaker(Maker maker);
};

class LinuxIcmpPinger : public IcmpPinger {
public:
    LinuxIcmpPinger(std::string host, RunLoop& loop, IcmpPingerDelegate& delegate);
    ~LinuxIcmpPinger() override;
    void start() override;
    void sendPing() override;

    // Which ICMP socket this process may open for the family (AF_INET or AF_INET6): a
    // datagram one, a raw one, or none (with the reason), checked by opening and closing one.
    enum class SocketKind { Datagram, Raw, None };
    static SocketKind availableSocket(int family, std::string* reason = nullptr);

private:
    struct Shared;
    void open();
    void readAnswers();

    std::string host_;
    RunLoop& loop_;
    std::shared_ptr<Shared> shared_;  // what posted reports and the reader thread share
    std::thread reader_;
};

// A pinger for tests, on the loop's clock. Each host has a script: whether its name resolves,
// whether the pinger fails after starting, whether sending fails, and after what delay an
// echo is answered (none: never). The script's record counts echoes and ended pingers, so a
// test can wait for a thread to have sent, or to have handed its last answer on, before moving
// the clock.
class FakeIcmpPinger : public IcmpPinger {
public:
    struct HostScript {
        bool resolves = true;
        std::string address = "127.0.0.1";
        std::optional<Clock::Duration> answerAfter;  // nullopt: echoes are never answered
        bool failAfterStart = false;                 // pingerDidFail right after pingerDidStart
        bool sendFails = false;                      // every echo: pingerDidFailToSend
    };
    class Script {
    public:
        void set(const std::string& host, HostScript script);
        HostScript scriptFor(const std::string& host) const;
        int echoesSent(const std::string& host) const;
        int pingersStarted(const std::string& host) const;
        // Pingers of the host destroyed so far: a ping destroys its pinger only after it has
        // handed on its report.
        int pingersEnded(const std::string& host) const;
        // Waits (real time) until the host has sent at least `count` echoes.
        bool waitForEchoes(const std::string& host, int count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
        // Waits (real time) until at least `count` pingers of the host have been destroyed.
        bool waitForPingersEnded(const std::string& host, int count,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
        // A maker that builds FakeIcmpPingers reading this script (kept alive by the maker).
        static Maker makerFor(std::shared_ptr<Script> script);

    private:
        friend class FakeIcmpPinger;
        void countEcho(const std::string& host);
        void countStart(const std::string& host);
        void countEnd(const std::string& host);
        using Counts = std::map<std::string, int>;
        static int countOf(const Counts& counts, const std::string& host);  // mutex_ held
        int countFor(const Counts& counts, const std::string& host) const;
        bool waitForCount(const Counts& counts, const std::string& host, int count,
                          std::chrono::milliseconds timeout) const;
        void bump(Counts& counts, const std::string& host);
        mutable std::mutex mutex_;
        mutable std::condition_variable changed_;
        std::map<std::string, HostScript> hosts_;
        Counts echoes_;
        Counts starts_;
        Counts ends_;
    };

    FakeIcmpPinger(std::string host, RunLoop& loop, IcmpPingerDelegate& delegate, std::shared_ptr<Script> script);
    ~FakeIcmpPinger() override;
    void start() override;
    void sendPing() override;

private:
    void post(std::function<void(IcmpPingerDelegate&)> report, Clock::Duration after = {});

    std::string host_;
    RunLoop& loop_;
    IcmpPingerDelegate& delegate_;
    std::shared_ptr<Script> script_;
    HostScript hostScript_;
    std::shared_ptr<std::atomic<bool>> live_ = std::make_shared<std::atomic<bool>>(true);
    std::vector<TimerHandle> timers_;
    std::uint16_t sequence_ = 0;
};

}  // namespace platform
