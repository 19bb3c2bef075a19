#pragma once
// The SIP stack's timers shortened so that time-outs, retransmissions, keep-alives and
// refreshes come fast on loopback. A transaction gives up after 64 T1. Each level of the stack
// keeps the pace its tests were written for.
#include "voip/signalling/ua/Config.h"

namespace netphone::test {

// The user agent alone: T1 10 ms (transactions give up after 640 ms), keep-alives every 200 ms.
inline ua::Config shortUserAgentTimers() {
    ua::Config config;
    config.t1Ms = 10;
    config.t4Ms = 50;
    config.keepAliveIntervalMs = 200;
    config.idleWaitMs = 20;
    return config;
}

// The signalling abstraction: T1 20 ms (transactions give up after 1.28 s), keep-alives every
// 500 ms.
inline ua::Config shortSignallingTimers() {
    ua::Config config;
    config.t1Ms = 20;
    config.t4Ms = 100;
    config.keepAliveIntervalMs = 500;
    config.idleWaitMs = 20;
    return config;
}

// The call core and all that runs on it (the session library, the soft phone): T1 50 ms
// (transactions give up after 3.2 s), a due registration refresh looked at every 20 ms.
inline ua::Config shortCallCoreTimers() {
    ua::Config config;
    config.t1Ms = 50;
    config.t4Ms = 200;
    config.idleWaitMs = 20;
    config.refreshWaitMs = 20;
    return config;
}

}  // namespace netphone::test
