#pragma once
// How a program of the toolkit shows its screen, from its command line:
//
//   (nothing)        a real window on the desktop (xcb), centred on its screen, at the largest
//                    scale at which it fits there (see WindowScale) unless QT_SCALE_FACTOR says
//   --scale 1|2      the window at one or two device pixels per point
//   --tall           the taller screen: 320x568 points (the 640x1136 mode) instead of 320x480
//   --headless       no window: the screen is drawn offscreen
//   --screens DIR    writes a PNG of the screen into DIR after each change of its windows or
//                    controllers (see ScreenRecorder)
//
// Arguments the toolkit does not know are left to the program. The options that Qt must see
// before its application exists are set by applyBeforeApplication(); a scale chosen from the
// desktop, by applyToApplication() right after the application is made.
#include "platform/ui/DesktopRoom.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class ScreenRecorder;

struct AppWindowOptions {
    bool headless = false;
    bool tall = false;
    // Given by --scale; without it the desktop decides (headless: 2).
    std::optional<double> scale;
    std::optional<std::filesystem::path> screensFolder;
    // What the desktop offered when the scale was chosen from it (where the window goes).
    std::optional<DesktopRoom> desktop;
    // Set by applyBeforeApplication when the desktop is to choose the scale.
    bool scaleFromDesktop = false;

    // nullopt and the reason in `error` when one of these options has a bad value.
    static std::optional<AppWindowOptions> parse(int argc, char** argv, std::string* error = nullptr);
    static const char* usage();
    // A line or two on each of these options, for a program's --help.
    static const char* help();

    // Before the QtApplicationScope: offscreen when headless; the window's scale as Qt's
    // scale factor (so text is drawn at the finer resolution, not magnified) and the
    // pictures' scale; the screen's size.
    void applyBeforeApplication();
    // Right after the QtApplicationScope is made, before any window: when the desktop chooses
    // the scale, reads it from the application's own screens and sets it as Qt's scale factor
    // then (as QT_SCALE_FACTOR would have from the start), with the pictures' scale. Asking the
    // desktop before the application existed took a second, short-lived application object.
    void applyToApplication();
    // After it: shows the screen as a desktop window unless headless, centred on its screen;
    // closing it ends the program (Application::terminate(0)), as Ctrl+Q does. False when
    // there is no display to show it on: the screen is then shown on the offscreen platform
    // and drawn there.
    bool showWindow() const;
    // The recorder that --screens asks for (null without it); the program keeps it for the
    // whole run.
    std::unique_ptr<ScreenRecorder> makeScreenRecorder() const;
};

}  // namespace platform::ui
