/*
 * Stores the packet mode in one lazily created atomic flag, true only for mode 1, with
 * sequentially consistent loads and stores.
 */
#include "platform/voice/PacketModeFlag.h"

#include <atomic>

namespace voice {
namespace {
std::atomic<bool>& flag() {
    static std::atomic<bool> value{false};
    return value;
}
}  // namespace

void PacketModeFlag::set(int mode) { flag().store(mode == 1); }
bool PacketModeFlag::isOn() { return flag().load(); }

}  // namespace voice
