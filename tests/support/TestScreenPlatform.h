#pragma once
// Where a test program's windows go. Tests draw offscreen whatever display the caller's session
// names: windows on a desktop take the keyboard focus from each other and from the user, and a
// display that is named but not there would stop a screen-test program before its first test
// (even while it only lists its tests). Made first thing in main, before any Qt application, it
// holds for the program and every process it starts. NETPHONE_TEST_DISPLAY=1 keeps the session's
// display, to watch a test at work; tests that need a real display start a virtual one
// themselves (tests/support/display).
namespace netphone::test {

class TestScreenPlatform {
public:
    // The variable that asks for the session's display instead of offscreen drawing.
    static constexpr const char* realDisplayVariable = "NETPHONE_TEST_DISPLAY";

    static void install();
    // Whether the environment asks for the session's display.
    static bool realDisplayAsked();
};

}  // namespace netphone::test
