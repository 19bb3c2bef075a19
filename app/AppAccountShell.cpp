#include "app/AppAccountShell.h"

#include "app/DalmoClientAppDelegate.h"
#include "platform/foundation/Logger.h"

namespace {

constexpr char kTag[] = "app";

// The server configuration requests and their retry timer belong to the configuration
// requests of the shell, which are not built yet: the call is logged and has no effect.
void notBuilt(const char* what) { platform::Logger::shared().info(kTag, std::string(what) + ": not built yet"); }

}  // namespace

platform::ui::Window* AppAccountShell::mainWindow() {
    auto* app = DalmoClientAppDelegate::shareAppDelegate();
    return app ? app->window() : nullptr;
}

void AppAccountShell::getTempletConfigure() { notBuilt("template configuration request"); }

void AppAccountShell::getRecharegeListData() { notBuilt("goods list request"); }

void AppAccountShell::setDisplayPhoneServer(int operation) {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->setDisplayPhoneOperate(operation);
    notBuilt("caller-number display request");
}

void AppAccountShell::setNeedCountRequest(int limit) {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->setNeedCountRequest(limit);
}

void AppAccountShell::setICountRequest(int count) {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->setICountRequest(count);
}

void AppAccountShell::requestOutTimer() { notBuilt("service configuration retry timer"); }

void AppAccountShell::displayView(int tag) {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->displayView(tag);
}

bool AppAccountShell::bUploadMacFlag() const {
    auto* app = DalmoClientAppDelegate::shareAppDelegate();
    return app && app->bUploadMacFlag();
}

void AppAccountShell::whenUploadMacSettled(std::function<void()> settled) {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->whenUploadMacSettled(std::move(settled));
}
