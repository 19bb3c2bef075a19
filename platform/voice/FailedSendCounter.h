#pragma once
// Process-wide count of UDP sends of the kit that the system refused. The media engine reads
// and resets it to feed its loss measure; destroying any of the kit's sockets resets it too.
#include <cstdint>

namespace voice {

class FailedSendCounter {
public:
    static void increment();
    static uint32_t count();
    static void reset();
};

}  // namespace voice
