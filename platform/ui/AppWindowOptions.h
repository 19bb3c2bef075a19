#pragma once
// How a program of the toolkit shows its screen, from its command line:
//
//   (nothing)        a real window on the desktop (xcb), the screen's size at scale 2
//   --scale 1|2      the window at one or two device pixels per point (default 2)
//   --tall           the 320x568 screen instead of 320x480
//   --headless       no window: the screen is drawn offscreen
//   --screens DIR    writes a PNG of the screen into DIR after each change of its windows or
//                    controllers (see ScreenRecorder)
//
// Arguments the toolkit does not know are left to the program. The options that Qt must see
// before its application exists are set by applyBeforeApplication().
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class ScreenRecorder;

struct AppWindowOptions {
    bool headless = false;
    bool tall = false;
    double scale = 2;
    std::optional<std::filesystem::path> screensFolder;

    // nullopt and the reason in `error` when one of these options has a bad value.
    static std::optional<AppWindowOptions> parse(int argc, char** argv, std::string* error = nullptr);
    static const char* usage();

    // Before the QtApplicationScope: offscreen when headless; the window's scale as Qt's
    // scale factor (so text and pictures are drawn at the finer resolution, not magnified);
    // the screen's size.
    void applyBeforeApplication() const;
    // After it: shows the screen as a desktop window unless headless. False when there is no
    // display to show it on: the screen is then shown on the offscreen platform and drawn there.
    bool showWindow() const;
    // The recorder that --screens asks for (null without it); the program keeps it for the
    // whole run.
    std::unique_ptr<ScreenRecorder> makeScreenRecorder() const;
};

}  // namespace platform::ui
