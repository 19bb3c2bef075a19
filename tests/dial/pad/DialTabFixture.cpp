/*
 * Shared helpers for the dial tab tests. They print rows, mark highlighted runs in label text,
 * store and read the free-trial settings with stamps relative to the shared clock, and seed a fake
 * address book with three people. `DialTabTest` resets analytics around each test and seeds the
 * book before the contact collection starts. `openDialTab` then builds the dial controller in a
 * navigation stack on a new window and can wait for the T9 search to finish building. `type` and
 * `rows` drive the pad and read what its table shows.
 */
#include "tests/dial/pad/DialTabFixture.h"

#include "Common/ContactDataCollection.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/LocalTimeStamp.h"
#include "dial/pad/ExplainView.h"
#include "dial/pad/SearchAddressListTableViewCell.h"
#include "dial/t9/T9SearchEngine.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/CustomFontLabel.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <chrono>
#include <ostream>

namespace netphone::test {

using namespace std::chrono_literals;
using namespace platform::ui;

void PrintTo(const ShownRow& row, std::ostream* os) { *os << "{" << row.name << ", " << row.value << "}"; }

// Walks the text one character at a time and adds "[" where the highlight colour starts and "]"
// where it stops. "Anna" with its first letter lit reads "[A]nna". A character with no foreground
// colour counts as unlit.
std::string bracketHighlights(const AttributedString& text) {
    const Color lit = SearchAddressListTableViewCell::highlightColor();
    QString out;
    bool open = false;
    for (int i = 0; i < text.length(); ++i) {
        const auto colour = text.attributesAtIndex(i).foregroundColor;
        const bool highlighted = colour && *colour == lit;
        if (highlighted != open) out += highlighted ? "[" : "]";
        open = highlighted;
        out += text.string().at(i);
    }
    // Closes a highlight that runs to the last character.
    if (open) out += "]";
    return out.toStdString();
}

// Writes all three trial settings together; the info text is always the same.
void storeTrial(const std::string& endSecond, const std::string& endTime) {
    CommonFunc::SetLocalDataString(std::string("新用户送30分钟"), "new_user_info");
    CommonFunc::SetLocalDataString(endTime, "new_user_end_time");
    CommonFunc::SetLocalDataString(endSecond, "new_user_end_second");
}

// The offset is added to the shared clock's wall time. A negative offset gives a past stamp, so
// stampIn(-90s) is 90 seconds ago.
std::string stampIn(std::chrono::seconds from) {
    const auto wall = platform::Clock::shared()->wallNow() + from;
    // The cast brings the sum back to the clock's wall time precision before formatting.
    return localTimeStamp(std::chrono::time_point_cast<platform::Clock::WallTime::duration>(wall));
}

void wallClockOnAWholeSecond(platform::ManualClock& clock) {
    // Stamps keep whole seconds, so a clock on a whole second makes the stamps match its time
    // exactly.
    clock.setWallTime(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

// "<absent>" keeps a missing setting apart from one stored as an empty string.
std::string setting(const char* key) { return CommonFunc::GetLocalDataString(key).value_or("<absent>"); }

SeededBook seedAddressBook(FakeAddressBook& book) {
    platform::Person anna = FakeAddressBook::person("Anna", "", {"13912345678"});
    // Anna's second number is a home number written with spaces.
    anna.phones.push_back({platform::AddressBookLabels::kHome, "020 6666 8888"});
    const auto ids = book.add({FakeAddressBook::person("三", "张", {"13800138000"}), anna,
                               FakeAddressBook::person("Zoe", "", {"18613800000"})});
    // The ids come back in the order the people were added: 张三, Anna, Zoe.
    return {ids[0], ids[1], ids[2]};
}

// Analytics is reset at both ends so no events carry from one test into the next.
DialTabTest::DialTabTest() {
    platform::AnalyticsKit::reset();
    seeded = seedAddressBook(book);
    ContactDataCollection::init();
}

DialTabTest::~DialTabTest() {
    platform::AnalyticsKit::reset();
}

void DialTabTest::openDialTab(bool buildSearch) {
    window = &ui.makeWindow(Window::kLevelNormal);
    dial = DialViewController::make(dialShell.collaborators());
    stack = std::make_shared<NavigationController>(dial);
    window->setRootViewController(stack);
    window->makeKeyAndVisible();
    ui.advance(300ms);  // the pad slides in
    // An assertion failure here only returns from this method, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    if (buildSearch) ASSERT_TRUE(waitForSearchBuilt());
}

bool DialTabTest::waitForSearchBuilt() {
    // The search counts as built once its setup has succeeded and is no longer running.
    return waitFor(ui, [&] { return dial->inputT9().bInitSuccess() && !dial->inputT9().bIniting(); });
}

// Stops at the first key that cannot be tapped.
void DialTabTest::type(const std::string& keys) {
    for (char key : keys) {
        switch (key) {
            case '*': ASSERT_TRUE(ui.tap(ui.named("dial.keyStar"))); break;
            case '#': ASSERT_TRUE(ui.tap(ui.named("dial.keyHash"))); break;
            // The pad has no "+" key; holding 0 for 600 ms enters "+".
            case '+': ASSERT_TRUE(ui.longPress(ui.named("dial.key0"), 600ms)); break;
            case '<': ASSERT_TRUE(ui.tap(ui.named("dial.delete"))); break;
            default: ASSERT_TRUE(ui.tap(ui.named(std::string("dial.key") + key))); break;
        }
    }
}

// Each row is scrolled into view before its cell is asked for. A row whose cell is missing, or is
// not a search cell, reads "<no cell>".
std::vector<ShownRow> DialTabTest::rows() {
    std::vector<ShownRow> shown;
    TableView* table = dial->utv();
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
        const IndexPath path{0, row};
        table->scrollToRowAtIndexPath(path, TableViewScrollPosition::None, false);
        auto* cell = dynamic_cast<SearchAddressListTableViewCell*>(table->cellForRowAtIndexPath(path));
        if (!cell) {
            shown.push_back({"<no cell>", ""});
            continue;
        }
        shown.push_back({bracketHighlights(cell->nameLabel()->attributedText()),
                         bracketHighlights(cell->valueLabel()->attributedText())});
    }
    return shown;
}

std::string DialTabTest::numberShown() {
    return dial->dialSheetViewController()->numberUL()->text();
}

bool DialTabTest::bannerShown() {
    ExplainView* banner = dial->explainView();
    // Counts as shown only when the banner hangs directly on the dial view and is not hidden. A
    // banner taken out of the view is not shown.
    return banner && banner->superview() == dial->view() && !banner->hidden();
}

// Reads only the table's hidden flag.
bool DialTabTest::tableShown() { return !dial->utv()->hidden(); }

}  // namespace netphone::test
