#pragma once
// Settings of the SIP stack that its user fixes before listening. The defaults are the
// production values; tests shorten the timers so that time-outs and keep-alives come fast.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ua {

struct Config {
    static constexpr int kDefaultT1Ms = 500;
    static constexpr int kDefaultT4Ms = 5000;
    static constexpr int kDefaultKeepAliveIntervalMs = 20000;
    static constexpr int kDefaultIdleWaitMs = 10000;
    static constexpr int kDefaultRefreshWaitMs = 1000;

    // Round-trip estimate: first retransmission interval; transactions give up after 64 * T1.
    int t1Ms = kDefaultT1Ms;
    // How long a completed transaction absorbs retransmissions.
    int t4Ms = kDefaultT4Ms;
    // Interval between keep-alive datagrams; every positive keep-alive period stands for it.
    int keepAliveIntervalMs = kDefaultKeepAliveIntervalMs;
    // Longest wait of one pass of the stack's thread when no transaction timer is near, and
    // the shorter one when a registration refresh is due. A shortened idle wait also caps
    // waits for far transaction timers.
    int idleWaitMs = kDefaultIdleWaitMs;
    int refreshWaitMs = kDefaultRefreshWaitMs;
    // Seed of the stack's random numbers (ports, tags, branches, Call-IDs); none: entropy.
    std::optional<std::uint64_t> randomSeed;
    // Called on the stack's thread after each event is queued for the layer above, so that
    // layer can take it at once instead of at its next round. Must not call into the stack.
    std::function<void()> eventQueued;
    // Time as the stack's own timers read it (registration and subscription refreshes, 2xx
    // retransmissions); none: the steady clock. Tests drive it. Transaction timers and
    // keep-alives keep to the steady clock.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

} // namespace ua
