// The module's one exported function: the web view finds it by name after loading the module.
#include "platform/ui/web/engine/EngineView.h"

using platform::ui::WebEngineSurface;

extern "C" __attribute__((visibility("default"))) WebEngineSurface* netphone_create_web_engine_surface(
    int interfaceVersion, QWidget* parent, platform::ui::WebEngineClient* client) {
    // A module built against another shape of the interface would be called wrongly.
    if (interfaceVersion != WebEngineSurface::kInterfaceVersion) return nullptr;
    return new platform::ui::EngineView(parent, client);
}
