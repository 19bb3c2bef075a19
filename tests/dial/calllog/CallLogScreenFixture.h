#pragma once
// What the call log's screen tests share: the test account logged in with the call screens'
// environment (network, alerts, sounds, recorded shell services), the five tabs in a window
// with the call log at the root of tab 1's stack, the badge requests it makes, and the log
// seeded through the store at chosen times.
#include "dial/calllog/CallListViewContoller.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "screens/TabBadges.h"
#include "tests/dial/call/CallScreenFixture.h"
#include "tests/support/ui/UiDriver.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace netphone::test {

// What a row of the tab shows.
struct CallLogRow {
    std::string name;
    std::string number;
    std::string date;
    std::string location;
    bool operator==(const CallLogRow&) const = default;
};
inline void PrintTo(const CallLogRow& row, std::ostream* out) {
    *out << "{" << row.name << ", " << row.number << ", " << row.date << ", " << row.location << "}";
}

// The tall screen (320x568) from here on in the test.
void useTallScreen(UiDriver& ui);

// The tab bar's badges as the call log sets them: (value, tab) in order.
class RecordingBadges : public TabBadges {
public:
    void setBadgeValue(int value, int tabIndex) override { values.emplace_back(value, tabIndex); }
    void setBadgeImage(int, bool) override {}
    std::vector<std::pair<int, int>> values;
};

// The local operator's API on an ephemeral port, with call-back as the call mode: a call from
// the log asks it to call the number back, and its request says which number.
class CallBackOperator {
public:
    CallBackOperator();
    ~CallBackOperator();
    CallBackOperator(const CallBackOperator&) = delete;
    CallBackOperator& operator=(const CallBackOperator&) = delete;

    operator_sim::HttpApiServer server;
};

class CallLogShell {
public:
    explicit CallLogShell(UiDriver& ui);
    ~CallLogShell();

    // Shows the tabs with the call log selected.
    void show();
    CallListViewContoller& callList() { return *callList_; }
    platform::ui::NavigationController& navigation() { return *navigation_; }
    const std::vector<std::pair<int, int>>& badges() const { return badges_.values; }

    // Stores one call at the local time `stamp` ("yyyy-MM-dd HH:mm:ss") when the clock is a
    // manual one; at the time now otherwise.
    static void seed(const std::string& number, int type, const std::string& stamp = {},
                     const std::string& location = {}, const std::string& talkTime = "00:10", int personId = 0);
    // The rows the table shows, top to bottom.
    std::vector<CallLogRow> rows();
    platform::ui::TableViewCell* cellAt(int row);

private:
    UiDriver& ui_;
    RecordingBadges badges_;
    // No sheet host (sheets over the screen) and no contacts list, as in the shell's tests.
    std::shared_ptr<CallListViewContoller> callList_ =
        std::make_shared<CallListViewContoller>(nullptr, &badges_, nullptr);
    std::shared_ptr<platform::ui::NavigationController> navigation_;
    std::shared_ptr<platform::ui::TabBarController> tabs_;
};

}  // namespace netphone::test
