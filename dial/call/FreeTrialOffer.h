#pragma once
// The new-user free trial as the service configuration stored it: the notice text
// (new_user_info) and the trial's end (new_user_end_second, else new_user_end_time, local
// "yyyy-MM-dd HH:mm:ss"); an empty text means no trial. The end is a calendar time, so
// whoever relies on the trial asks the calendar clock whether it has passed rather than
// trusting a timer: timers run on the monotonic clock, which stands while the machine
// sleeps and knows nothing of a later configuration's end.
#include "platform/foundation/Clock.h"

#include <optional>
#include <string>

class FreeTrialOffer {
public:
    static std::string info();
    static std::string endText();
    // The stored end; nothing when none can be read.
    static std::optional<platform::Clock::WallTime> end();
    // Whole seconds from now on the calendar clock to `end` (negative past it).
    static long long secondsUntil(platform::Clock::WallTime end);
    // The same to the stored end.
    static std::optional<long long> secondsLeft();
    // The countdown's step ends the trial once the difference's seconds component is
    // negative: the end itself still counts, and so does a difference of whole minutes past
    // it, which the step a second later ends.
    static bool countdownStepEnds(long long secondsLeft) { return secondsLeft % 60 < 0; }
    // A check made once, with no step after it to rely on, asks only whether the end has
    // passed: at whole minutes past it the step's rule would keep the trial for good.
    static bool hasPassed(long long secondsLeft) { return secondsLeft < 0; }
    // Sets the three trial settings to the empty text.
    static void clear();
    // Clears a trial whose end has passed; true when it did.
    static bool endIfOver();
};
