/*
 * Sets up the call log screen tests. `useTallScreen` switches the screen mode and rebuilds the
 * application. `CallBackOperator` starts a local HTTP server on a port the system picks and points
 * the stored server address at it for the life of the test. `CallLogShell` puts the call list at
 * the root of its own navigation stack inside five tabs, writes calls straight into the call
 * store, and reads the shown rows back from the cells' tagged labels.
 */
#include "tests/dial/calllog/CallLogScreenFixture.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/LocalTimeStamp.h"
#include "dial/calllog/MyCallListTableViewCell.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace netphone::test {

using namespace platform::ui;

void useTallScreen(UiDriver& ui) {
    // The mode is set before the reset, so the application made afresh starts with the tall
    // screen; draining runs the work that showing queued.
    Screen::main().setTallMode(true);
    Application::reset();
    Application::shared().screenWidget().show();
    ui.drain();
}

CallBackOperator::CallBackOperator() {
    std::string error;
    // Port 0 lets the system choose a free port. This is an expectation, not an assertion, so a
    // failed start is reported with its error text and the test goes on.
    EXPECT_TRUE(server.start(0, "127.0.0.1", &error)) << error;
    CommonFunc::setClientConfigureData(*CommonFunc::clientConfigureFromBundle());
    // Later requests go to this server, because its base URL is the stored server address.
    CommonFunc::SetLocalDataString(server.baseUrl(), "kServerAddress");
    CommonFunc::SetLocalDataString("2", "callType");
}

// The server stops when the operator goes out of scope.
CallBackOperator::~CallBackOperator() { server.stop(); }

CallLogShell::CallLogShell(UiDriver& ui) : ui_(ui) {}

CallLogShell::~CallLogShell() = default;

void CallLogShell::show() {
    navigation_ = std::make_shared<NavigationController>(callList_);
    std::vector<std::shared_ptr<ViewController>> controllers;
    // The empty title, second in the list, marks the slot for the call log's own stack. Every
    // other title gets a plain controller wrapped in its own navigation controller.
    for (const char* title : {"拨号", "", "联系人", "充值", "更多"}) {
        if (!*title) {
            controllers.push_back(navigation_);
            continue;
        }
        auto tab = std::make_shared<ViewController>();
        tab->setTitle(title);
        controllers.push_back(std::make_shared<NavigationController>(tab));
    }
    tabs_ = std::make_shared<TabBarController>();
    tabs_->setViewControllers(controllers);
    tabs_->setSelectedIndex(CallListViewContoller::kCallListTabIndex);
    Window& window = ui_.makeWindow(Window::kLevelNormal);
    window.setRootViewController(tabs_);
    window.makeKeyAndVisible();
    // Draining lets the window and the selected tab lay out before the test looks at them.
    ui_.drain();
}

void CallLogShell::seed(const std::string& number, int type, const std::string& stamp, const std::string& location,
                        const std::string& talkTime, int personId) {
    // An empty stamp leaves the clock alone, so the call is stored at the clock's current time. A
    // stamp such as "2026-03-05 08:07:00" first moves a manual clock's wall time there.
    if (!stamp.empty()) {
        auto manual = std::dynamic_pointer_cast<platform::ManualClock>(platform::Clock::shared());
        const auto wall = parseLocalTimeStamp(stamp);
        // A clock that is not manual, or a stamp that does not parse, fails the expectation and
        // leaves the clock unchanged; the call is still stored.
        EXPECT_TRUE(manual && wall) << "a manual clock and a readable stamp: " << stamp;
        if (manual && wall) manual->setWallTime(*wall);
    }
    DB_CallContacts store(PublicFunc::GetUserPath());
    // The store takes location before type, unlike the order of this method's parameters.
    EXPECT_TRUE(store.createCallContactFromAddressString(number, location, type, talkTime, personId));
}

TableViewCell* CallLogShell::cellAt(int row) {
    TableView* table = callList_->tableView();
    // Only section 0 is used. A list with no table view yet gives a null cell.
    return table ? table->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0)) : nullptr;
}

std::vector<CallLogRow> CallLogShell::rows() {
    std::vector<CallLogRow> out;
    TableView* table = callList_->tableView();
    if (!table) return out;
    // Pending layout runs first, so the row count and cells reflect the latest data.
    table->layoutIfNeeded();
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
        TableViewCell* cell = cellAt(row);
        auto text = [&](int tag) {
            auto* label = cell ? dynamic_cast<Label*>(cell->contentView()->viewWithTag(tag)) : nullptr;
            return label ? label->text() : std::string("<none>");
        };
        out.push_back({text(MyCallListTableViewCell::kTagName), text(MyCallListTableViewCell::kTagNumber),
                       text(MyCallListTableViewCell::kTagDate), text(MyCallListTableViewCell::kTagLocation)});
    }
    return out;
}

}  // namespace netphone::test
