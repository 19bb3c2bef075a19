#pragma once
// The Qt Gui session that font rendering needs. Forces the offscreen platform unless the
// caller chose one, so the generator runs on build machines without a display.
#include <QGuiApplication>

#include <memory>

class OffscreenGui {
public:
    OffscreenGui();
    ~OffscreenGui();
    OffscreenGui(const OffscreenGui&) = delete;
    OffscreenGui& operator=(const OffscreenGui&) = delete;

private:
    // QGuiApplication keeps a reference to argc, so it lives here beside the application.
    int argc_ = 1;
    char programName_[16] = "make_ui_images";
    char* argv_[2] = {programName_, nullptr};
    std::unique_ptr<QGuiApplication> application_;
};
