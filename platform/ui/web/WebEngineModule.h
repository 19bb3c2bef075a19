#pragma once
// The web engine module (the engine's side of every web view), loaded once, the first time a
// web view needs it, and kept for the process's life: its widgets and the engine's threads
// outlive any one view. Found by NETPHONE_WEB_ENGINE_MODULE when set, else next to the
// program, else where the build put it. A module that cannot be loaded is logged once and
// every web view of the process stays empty.
#include "platform/ui/web/WebEngineSurface.h"

#include <QLibrary>
#include <string>

namespace platform::ui {

class WebEngineModule {
public:
    // The process's module, loaded on first use.
    static WebEngineModule& shared();

    explicit WebEngineModule(const std::string& path);

    // A surface for a web view; null when the module is not there.
    WebEngineSurface* createSurface(QWidget* parent, WebEngineClient* client);
    bool isLoaded() const { return create_ != nullptr; }
    // Why the module could not be used (empty when it can).
    const std::string& error() const { return error_; }

private:
    static std::string defaultPath();
    void load();

    QLibrary library_;
    WebEngineSurface::CreateFunction create_ = nullptr;
    std::string error_;
};

}  // namespace platform::ui
