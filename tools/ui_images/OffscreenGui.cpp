/*
 * Starts the Qt Gui application, defaulting to the offscreen platform when none is set.
 */
#include "tools/ui_images/OffscreenGui.h"

#include <QtGlobal>

OffscreenGui::OffscreenGui() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    application_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

OffscreenGui::~OffscreenGui() = default;
