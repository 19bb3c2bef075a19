#include "tests/support/TestScreenPlatform.h"

#include <cstdlib>
#include <string_view>

namespace netphone::test {

bool TestScreenPlatform::realDisplayAsked() {
    const char* asked = std::getenv(realDisplayVariable);
    return asked && std::string_view(asked) == "1";
}

void TestScreenPlatform::install() {
    if (realDisplayAsked()) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Programs the tests start that open the display themselves (through xcb, or Chromium's own
    // look at it) find none to open either.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
}

}  // namespace netphone::test
