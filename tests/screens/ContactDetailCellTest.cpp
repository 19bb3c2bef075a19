// The phone-number row: its four tagged views where they belong, the call icon by network
// type, and the pressed look while a finger is on it.
#include "screens/ContactDetailCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::ui;

// A one-row table that makes the cell under test, keeps a pointer to it, and applies the selection
// style and network type that show() chose.
class OneRow : public ViewController, public TableViewDataSource {
public:
    void viewDidLoad() override {
        table = view()->makeSubview<TableView>(Rect{0, 0, 320, 200}, TableViewStyle::Plain);
        table->setRowHeight(44);
        // shared_from_this() needs the screen to be owned by a shared_ptr, which show() provides
        // through make_shared.
        table->setDataSource(std::static_pointer_cast<OneRow>(shared_from_this()));
    }
    int numberOfSections(TableView&) override { return 1; }
    int numberOfRowsInSection(TableView&, int) override { return 1; }
    TableViewCell* cellForRowAtIndexPath(TableView& tableView, const IndexPath&) override {
        // A new cell is made on every call, and cell is overwritten so it always points at the
        // latest one.
        cell = tableView.makeCell<ContactDetailCell>("fristSection");
        cell->setSelectionStyle(selection);
        cell->setPhoneType("移动电话", "13800138000", "广东广州");
        cell->setNetType(netType);
        return cell;
    }
    TableView* table = nullptr;
    ContactDetailCell* cell = nullptr;
    int netType = 1;
    TableViewCellSelectionStyle selection = TableViewCellSelectionStyle::Gray;
};

class ContactDetailCellTest : public ::testing::Test {
protected:
    // Sets the fields before the window loads the view, so cellForRowAtIndexPath sees them. The
    // drain runs layout so that cell is set on return.
    std::shared_ptr<OneRow> show(int netType, TableViewCellSelectionStyle selection) {
        auto screen = std::make_shared<OneRow>();
        screen->netType = netType;
        screen->selection = selection;
        Window& window = ui_.makeWindow();
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
        ui_.drain();
        return screen;
    }

    // Declared before ui_ because members are initialised in declaration order, and ui_ takes
    // sandbox_'s clock.
    netphone::test::TestSandbox sandbox_{true};
    netphone::test::UiDriver ui_{sandbox_.clock()};
};

TEST_F(ContactDetailCellTest, TaggedViewsAtTheirFrames) {
    auto screen = show(1, TableViewCellSelectionStyle::Gray);
    ContactDetailCell& cell = *screen->cell;
    struct Expected {
        int tag;
        Rect frame;
    };
    const Expected views[] = {
        {2224, {0, 10, 60, 20}}, {2223, {70, 10, 110, 20}}, {2225, {200, 10, 130, 20}}, {2222, {260, 10, 28, 26}}};
    for (const Expected& e : views) {
        View* v = cell.contentView()->viewWithTag(e.tag);
        ASSERT_NE(v, nullptr) << e.tag;
        EXPECT_EQ(v->frame(), e.frame) << e.tag;
    }
    EXPECT_EQ(static_cast<Label*>(cell.contentView()->viewWithTag(2224))->text(), "移动电话");
    EXPECT_EQ(static_cast<Label*>(cell.contentView()->viewWithTag(2223))->text(), "13800138000");
    EXPECT_EQ(static_cast<Label*>(cell.contentView()->viewWithTag(2225))->text(), "广东广州");
    ui_.savePng();
}

TEST_F(ContactDetailCellTest, CallIconFollowsTheNetworkType) {
    auto screen = show(0, TableViewCellSelectionStyle::Gray);
    ContactDetailCell& cell = *screen->cell;
    // Network type 0 shows the disabled icon.
    EXPECT_EQ(cell.callIcon()->image().name(), "pb_phone_call_dis.png");
    for (int type : {1, 2}) {
        // The type can be changed after the row is shown. Types 1 and 2 both show the normal icon,
        // and setting 0 again brings back the disabled one.
        cell.setNetType(type);
        EXPECT_EQ(cell.callIcon()->image().name(), "pb_phone_call_nor.png") << type;
    }
    cell.setNetType(0);
    EXPECT_EQ(cell.callIcon()->image().name(), "pb_phone_call_dis.png");
}

TEST_F(ContactDetailCellTest, AFingerOnTheRowShowsThePressedLookAndLiftingRestoresIt) {
    auto screen = show(2, TableViewCellSelectionStyle::Gray);
    ContactDetailCell& cell = *screen->cell;
    // While the finger stays down, the icon switches to its pressed image and the number and
    // location turn white.
    ASSERT_TRUE(ui_.press(&cell));
    EXPECT_EQ(cell.callIcon()->image().name(), "pb_phone_call_pressed.png");
    EXPECT_EQ(cell.numberLabel()->textColor(), Color::whiteColor());
    EXPECT_EQ(cell.locationLabel()->textColor(), Color::whiteColor());
    // Lifting restores every colour and the normal icon, since network type 2 is enabled.
    ui_.release();
    EXPECT_EQ(cell.callIcon()->image().name(), "pb_phone_call_nor.png");
    EXPECT_EQ(cell.phoneTypeLabel()->textColor(), Color::blackColor());
    EXPECT_EQ(cell.numberLabel()->textColor(), Color::blackColor());
    EXPECT_EQ(cell.locationLabel()->textColor(), Color::darkGrayColor());
}

TEST_F(ContactDetailCellTest, NoPressedLookWithoutSelection) {
    // With selection style None, a press leaves the normal icon in place.
    auto screen = show(1, TableViewCellSelectionStyle::None);
    ContactDetailCell& cell = *screen->cell;
    ASSERT_TRUE(ui_.press(&cell));
    EXPECT_EQ(cell.callIcon()->image().name(), "pb_phone_call_nor.png");
    ui_.release();
}

}  // namespace
