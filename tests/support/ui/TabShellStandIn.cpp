/*
 * Builds the five-tab shell: four placeholder tabs, each in its own navigation controller, then
 * the More stack last so that its index is kMoreTab. It selects that tab and shows the shell in a
 * new window made key.
 */
#include "tests/support/ui/TabShellStandIn.h"

#include "tests/support/ui/UiDriver.h"

#include <string>
#include <vector>

namespace netphone::test {

using namespace platform::ui;

TabShellStandIn showTabShell(UiDriver& ui, std::shared_ptr<ViewController> root) {
    if (!root) {
        root = std::make_shared<ViewController>();
        root->setTitle("更多");
    }
    TabShellStandIn shell;
    shell.more = std::make_shared<NavigationController>(root);
    std::vector<std::shared_ptr<ViewController>> controllers;
    for (const char* title : {"拨号", "通话记录", "联系人", "充值"}) {
        auto tab = std::make_shared<ViewController>();
        tab->setTitle(title);
        controllers.push_back(std::make_shared<NavigationController>(tab));
    }
    controllers.push_back(shell.more);
    shell.tabs = std::make_shared<TabBarController>();
    shell.tabs->setViewControllers(controllers);
    // Index 4 is the fifth controller, the More stack pushed after the loop.
    shell.tabs->setSelectedIndex(TabShellStandIn::kMoreTab);
    shell.window = &ui.makeWindow();
    shell.window->setRootViewController(shell.tabs);
    shell.window->makeKeyAndVisible();
    // Runs the queued main-loop work, so the shell is on screen before it is returned.
    ui.drain();
    return shell;
}

}  // namespace netphone::test
