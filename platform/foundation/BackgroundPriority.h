#pragma once
// Background work that must not hold up the screen while the processors are short of time
// (the contacts loaded at launch while the first screen is drawn): the thread doing it runs
// below the normal priority, so the main thread gets the processor first and the work still
// gets every moment nothing else wants.
//
// Linux keeps a priority (nice value) per thread; threads it starts afterwards inherit it, and
// an unprivileged process may not take it back. So it is for threads whose whole life is that
// work, and they start no thread that outlives it.
namespace platform::background_priority {

// How much lower (nice steps): the thread gets about a tenth of a normal thread's share of a
// busy processor.
constexpr int kSteps = 10;

// The program's own choice, made in its main before the launch. Off by default: test programs
// that run by the dozen at once keep their threads' shares as they were.
void enable(bool on);
bool enabled();

// Lowers the calling thread when enabled; false when not enabled or the system refused.
bool lowerThisThread();

}  // namespace platform::background_priority
