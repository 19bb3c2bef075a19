/*
 * Forwards each shell call to the application delegate found at that moment, mostly to its server
 * configuration. When no delegate exists, setters and requests do nothing, mainWindow gives null
 * and bUploadMacFlag gives false.
 */
#include "app/AppAccountShell.h"

#include "app/DalmoClientAppDelegate.h"

platform::ui::Window* AppAccountShell::mainWindow() {
    auto* app = DalmoClientAppDelegate::shareAppDelegate();
    return app ? app->window() : nullptr;
}

void AppAccountShell::getTempletConfigure() {
    // The delegate is looked up on each call rather than held, so a shell made before the delegate
    // still reaches it later.
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->serverConfigure().getTempletConfigure();
}

void AppAccountShell::getRecharegeListData() {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->serverConfigure().getRecharegeListData();
}

void AppAccountShell::getDynamicConfigure() {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->serverConfigure().getDynamicConfigure();
}

void AppAccountShell::setSelectedTab(int tab) {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->setSelectedTab(tab);
}

void AppAccountShell::setDisplayPhoneServer(int operation) {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->serverConfigure().setDisplayPhoneServer(operation);
}

void AppAccountShell::setNeedCountRequest(int limit) {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->setNeedCountRequest(limit);
}

void AppAccountShell::setICountRequest(int count) {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->setICountRequest(count);
}

void AppAccountShell::requestOutTimer() {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->serverConfigure().requestOutTimer();
}

void AppAccountShell::displayView(int tag) {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->displayView(tag);
}

bool AppAccountShell::bUploadMacFlag() const {
    auto* app = DalmoClientAppDelegate::shareAppDelegate();
    // No delegate reads as false, the same as the flag being off.
    return app && app->bUploadMacFlag();
}

// Without a delegate the callback is dropped and never runs.
void AppAccountShell::whenUploadMacSettled(std::function<void()> settled) {
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->whenUploadMacSettled(std::move(settled));
}
