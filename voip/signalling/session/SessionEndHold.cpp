/*
 * The limit starts at the first question and is cleared whenever the end is let go.
 */
#include "voip/signalling/session/SessionEndHold.h"

bool SessionEndHold::holds(Clock::time_point now, const std::function<bool()>& onTheWire) {
    if (!since_) since_ = now;
    if (now - *since_ < kLimit && onTheWire()) return true;
    since_.reset();
    return false;
}
