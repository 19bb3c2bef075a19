// The profile form ("个人资料"), pushed directly onto the More stack since nothing opens it:
// rows and placeholders, the sex sheet, the birthday picker (1 January 1990 in every time
// zone), the location picker with every province and its cities, the table sliding for the
// keyboard, the photo sheet's picker and picture screen, and the header's own push.
#include "Common/PublicFunc.h"
#include "account/PictureViewController.h"
#include "account/UserInfoHeadView.h"
#include "account/UserInfoViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/kits/album/PhotoAlbum.h"
#include "platform/kits/imagepicker/ImagePickerController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tests/account/AccountScreenFixture.h"
#include "tests/support/ScopedTimeZone.h"

#include <QColor>
#include <QImage>

#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace platform::ui;

namespace account_test {
namespace {

class UserInfoTest : public AccountScreenTest {
protected:
    // Keyboard state is static and outlives the screen, so it is cleared after each test.
    ~UserInfoTest() override { Keyboard::reset(); }

    // The More stack is made once; a test of several cases pops back to its root between them.
    void show(bool tall = false) {
        // `openMoreStack` runs only on the first call in a test. Each call pushes a new profile
        // screen, so a case that pops to the root starts from a fresh form.
        if (!moreNavigation_) openMoreStack(tall);
        screen_ = std::make_shared<UserInfoViewController>(&shell_);
        push(screen_);
    }
    TableView* table() const { return screen_->userInfoTable(); }
    // Taps a row of the profile table and lets a sheet slide up.
    void tapProfileRow(int row) {
        // Section 0, the given row.
        tapRow(table(), 0, row);
        ui_.advance(400ms);
    }
    // Taps rows of a picker's column as a person would, a neighbour at a time, until `row`
    // is chosen.
    void pickRow(PickerView* picker, int component, int row) {
        ASSERT_TRUE(picker);
        // Each tap lands on a row at most two from the current selection. For example, going from
        // 0 to 5 taps rows 2, 4 and 5. The 100-step cap stops a wheel that never moves, and the
        // assertion after the loop then reports it.
        for (int step = 0; step < 100 && picker->selectedRowInComponent(component) != row; ++step) {
            const int selected = picker->selectedRowInComponent(component);
            const int next = row > selected ? std::min(row, selected + 2) : std::max(row, selected - 2);
            ui_.tapAt(picker->convertPoint(picker->rectForRow(next, component).center(), nullptr));
            ui_.drain();
        }
        ASSERT_EQ(picker->selectedRowInComponent(component), row);
    }
    void tapSheetButton(const std::string& objectName) {
        ASSERT_TRUE(ui_.tap(ui_.named(objectName)));
        ui_.advance(400ms);
    }
    std::vector<std::string> column(PickerView* picker, int component) const {
        std::vector<std::string> titles;
        // Titles come from the screen as the picker's delegate, for every row of the column,
        // whether drawn or not.
        auto* delegate = dynamic_cast<PickerViewDelegate*>(screen_.get());
        for (int row = 0; row < picker->numberOfRowsInComponent(component); ++row)
            titles.push_back(delegate->titleForRow(*picker, row, component));
        return titles;
    }

    // Shared ownership, because `push` takes the screen as a shared pointer and the photo sheet
    // needs it cast to its delegate type.
    std::shared_ptr<UserInfoViewController> screen_;
};

TEST_F(UserInfoTest, ShowsTheHeaderAndEveryRowWithItsPlaceholder) {
    show();
    EXPECT_EQ(screen_->title(), "个人资料");
    EXPECT_EQ(screen_->headView()->nameField()->placeholder(), "请填写真实姓名");
    EXPECT_FALSE(screen_->headView()->nameField()->text().empty());
    EXPECT_EQ(screen_->headView()->signatureInput()->text(), "爱工作，爱生活");
    EXPECT_TRUE(screen_->headView()->signatureInput()->editable());
    ui_.savePng();

    struct LabelRow {
        int row;
        std::string caption;
        // A pointer to a getter lets one loop check each label row. Rows 0, 1 and 5 are picked
        // from sheets and show a grey placeholder; rows 2, 3, 4 and 6 are text fields.
        Label* (UserInfoViewController::*label)() const;
        std::string placeholder;
    };
    for (const LabelRow& c : std::vector<LabelRow>{{0, "性别", &UserInfoViewController::pLabelSex, "请选择性别"},
                                                  {1, "生日", &UserInfoViewController::pLabelBirthday, "请选择生日"},
                                                  {5, "所在地", &UserInfoViewController::pLabelLocation, "请选择所在地"}}) {
        SCOPED_TRACE(c.caption);
        Label* label = ((*screen_).*c.label)();
        ASSERT_TRUE(label);
        EXPECT_EQ(table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(c.row, 0))->textLabel()->text(), c.caption);
        EXPECT_EQ(label->text(), c.placeholder);
        EXPECT_EQ(label->textColor(), Color::lightGrayColor());
    }
    struct FieldRow {
        int row;
        std::string caption;
        TextField* (UserInfoViewController::*field)() const;
        std::string placeholder;
    };
    for (const FieldRow& c :
         std::vector<FieldRow>{{2, "邮箱", &UserInfoViewController::pTextFiledEmail, "请输入邮箱地址"},
                               {3, "学校", &UserInfoViewController::pTextFiledSchool, "请输入学校"},
                               {4, "公司", &UserInfoViewController::pTextFiledCompany, "请输入公司名字"},
                               {6, "职业", &UserInfoViewController::pTextFiledProfession, "请输入职业"}}) {
        SCOPED_TRACE(c.caption);
        TextField* field = ((*screen_).*c.field)();
        ASSERT_TRUE(field);
        EXPECT_EQ(table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(c.row, 0))->textLabel()->text(), c.caption);
        EXPECT_EQ(field->placeholder(), c.placeholder);
    }
}

TEST_F(UserInfoTest, TallScreen) {
    show(true);
    ui_.savePng("tall");
    // The tall screen uses the same fixed table frame as the standard one.
    EXPECT_EQ(screen_->userInfoTable()->frame(), UserInfoViewController::kTableFrame);
}

TEST_F(UserInfoTest, TheSexSheetSetsTheChosenSex) {
    struct Case {
        std::string button;
        std::string shown;
    };
    for (const Case& c : std::vector<Case>{{"男", "男"}, {"女", "女"}}) {
        SCOPED_TRACE(c.button);
        show();
        tapProfileRow(0);
        auto* sheet = ui_.findType<ActionSheet>();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title(), "请选择性别");
        // The tag is how this sheet is told apart from the screen's other sheets.
        EXPECT_EQ(sheet->tag(), UserInfoViewController::kSexSheet);
        if (c.button == "男") ui_.savePng("sheet");
        ASSERT_TRUE(ui_.tap(ui_.button(c.button)));
        ui_.advance(400ms);
        EXPECT_EQ(screen_->pLabelSex()->text(), c.shown);
        // Once a value is chosen, the label turns from placeholder grey to black, and the value is
        // also kept in `pStrSex`.
        EXPECT_EQ(screen_->pLabelSex()->textColor(), Color::blackColor());
        EXPECT_EQ(screen_->pStrSex(), c.shown);
        // Pops without animation and drains, so the next pass's `show` pushes onto the root.
        moreNavigation().popToRootViewController(false);
        ui_.drain();
    }
}

TEST_F(UserInfoTest, BeijingOffersItsDistrictsAndDoneShowsProvinceAndDistrict) {
    show();
    tapProfileRow(5);
    EXPECT_EQ(screen_->nCurrentActionSheetID(), UserInfoViewController::kLocationSheet);
    PickerView* picker = screen_->pPickerLocation();
    ASSERT_TRUE(picker);
    ui_.savePng("location");
    const std::vector<std::string> provinces = column(picker, 0);
    ASSERT_FALSE(provinces.empty());
    // The second column lists the districts of the first province. Done with no wheel moved takes
    // the first row of each, joined by a space.
    EXPECT_EQ(provinces.front(), "北京");
    // Every province of the table is offered, 澳门 last.
    EXPECT_EQ(provinces.back(), "澳门");
    EXPECT_EQ(column(picker, 1),
              (std::vector<std::string>{"东城区", "西城区", "朝阳区", "丰台区", "石景山区", "海淀区", "门头沟区",
                                        "房山区", "通州区", "顺义区", "昌平区", "大兴区", "怀柔区", "平谷区",
                                        "崇文区", "宣武区", "密云县", "延庆县"}));
    tapSheetButton("userInfo.pickerDone");
    EXPECT_EQ(screen_->pLabelLocation()->text(), "北京 东城区");
    EXPECT_EQ(screen_->pLabelLocation()->textColor(), Color::blackColor());
    EXPECT_EQ(screen_->pStrLocation(), "北京 东城区");
    EXPECT_FALSE(ui_.findType<ActionSheet>());
}

TEST_F(UserInfoTest, ChoosingAProvinceOffersItsCitiesFromTheFirst) {
    struct Case {
        int province;
        int city;
        std::string shown;
    };
    for (const Case& c : std::vector<Case>{{0, 2, "北京 朝阳区"},
                                           {1, 0, "天津 和平区"},
                                           {5, 3, "上海 长宁区"},
                                           {33, 4, "澳门 风顺堂区"}}) {
        SCOPED_TRACE(c.shown);
        show();
        tapProfileRow(5);
        PickerView* picker = screen_->pPickerLocation();
        // A city of 北京 chosen first: another province starts again at its first city.
        if (c.province != 0) pickRow(picker, 1, 1);
        pickRow(picker, 0, c.province);
        EXPECT_EQ(picker->selectedRowInComponent(1), 0);
        pickRow(picker, 1, c.city);
        tapSheetButton("userInfo.pickerDone");
        EXPECT_EQ(screen_->pLabelLocation()->text(), c.shown);
        moreNavigation().popToRootViewController(false);
        ui_.drain();
    }
}

TEST_F(UserInfoTest, CancelClosesThePickerAndKeepsTheValue) {
    show();
    tapProfileRow(5);
    // The province wheel moves, yet after Cancel the label keeps its placeholder and grey colour.
    pickRow(screen_->pPickerLocation(), 0, 2);
    tapSheetButton("userInfo.pickerCancel");
    EXPECT_FALSE(ui_.findType<ActionSheet>());
    EXPECT_EQ(screen_->pLabelLocation()->text(), "请选择所在地");
    EXPECT_EQ(screen_->pLabelLocation()->textColor(), Color::lightGrayColor());
}

TEST_F(UserInfoTest, TheBirthdayStartsOnTheFirstOfJanuary1990InEveryTimeZone) {
    struct Case {
        const char* zone;
        int year;   // the rows chosen, in this order (-1: none)
        int day;
        int month;
        std::string shown;
    };
    // Year rows count from `kFirstYear`, so the row for 1991 is 1991 − `kFirstYear`.
    const int y1991 = 1991 - DatePicker::kFirstYear;
    const int y1992 = 1992 - DatePicker::kFirstYear;
    // Columns are year 0, month 1 and day 2. Choosing day row 30 (the 31st of January) and then
    // February keeps the day within the month: the 28th in 1990, the 29th in 1992.
    for (const Case& c : std::vector<Case>{{"America/Los_Angeles", -1, -1, -1, "1990年1月1日"},
                                           {"Pacific/Honolulu", -1, -1, -1, "1990年1月1日"},
                                           {"Asia/Shanghai", -1, -1, -1, "1990年1月1日"},
                                           {"America/New_York", y1991, -1, 1, "1991年2月1日"},
                                           {"UTC", -1, -1, 11, "1990年12月1日"},
                                           // 31 January, then February: its last day
                                           {"UTC", -1, 30, 1, "1990年2月28日"},
                                           {"UTC", y1992, 30, 1, "1992年2月29日"}}) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.shown);
        // The zone holds for this pass only, and the screen is created inside it.
        netphone::test::ScopedTimeZone zone(c.zone);
        show();
        tapProfileRow(1);
        EXPECT_EQ(screen_->nCurrentActionSheetID(), UserInfoViewController::kBirthdaySheet);
        DatePicker* picker = screen_->pDatePicker();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->date(), std::chrono::year{1990} / std::chrono::January / 1);
        if (std::string(c.zone) == "America/Los_Angeles") ui_.savePng("birthday");
        if (c.year >= 0) pickRow(picker->wheels(), 0, c.year);
        if (c.day >= 0) pickRow(picker->wheels(), 2, c.day);
        if (c.month >= 0) pickRow(picker->wheels(), 1, c.month);
        tapSheetButton("userInfo.pickerDone");
        EXPECT_EQ(screen_->pLabelBirthday()->text(), c.shown);
        EXPECT_EQ(screen_->pLabelBirthday()->textColor(), Color::blackColor());
        moreNavigation().popToRootViewController(false);
        ui_.drain();
    }
}

TEST_F(UserInfoTest, TheBirthdayGoesNoLaterThanToday) {
    // 2026-03-10 noon UTC.
    sandbox_.clock()->setWallTime(std::chrono::system_clock::time_point(std::chrono::seconds(1773144000)));
    netphone::test::ScopedTimeZone zone("UTC");
    show();
    tapProfileRow(1);
    DatePicker* picker = screen_->pDatePicker();
    ASSERT_TRUE(picker);
    PickerView* wheels = picker->wheels();
    // The year wheel ends at the current year, read from the sandbox clock.
    const int lastYear = wheels->numberOfRowsInComponent(0) - 1;
    EXPECT_EQ(DatePicker::kFirstYear + lastYear, 2026);
    // December of the last year would lie after today, so Done shows today's date instead.
    pickRow(wheels, 1, 11);  // December 1990
    pickRow(wheels, 0, lastYear);
    tapSheetButton("userInfo.pickerDone");
    EXPECT_EQ(screen_->pLabelBirthday()->text(), "2026年3月10日");
}

TEST_F(UserInfoTest, TheTableSlidesForTheFieldBeingEdited) {
    struct Case {
        std::string field;
        bool slides;
        double offset;
    };
    // Fields inside the table shrink it by the keyboard's height plus 5 and scroll it to the
    // listed offset. The name field in the header leaves the table as it is.
    for (const Case& c : std::vector<Case>{{"userInfo.profession", true, 220},
                                           {"userInfo.email", true, 160},
                                           {"userInfo.school", true, 160},
                                           {"userInfo.company", true, 160},
                                           {"userInfoHead.name", false, 0}}) {
        SCOPED_TRACE(c.field);
        show(true);

        ASSERT_TRUE(ui_.tap(ui_.named(c.field)));
        ui_.advance(400ms);

        EXPECT_TRUE(screen_->keyboardIsShowing());
        EXPECT_EQ(screen_->keyboardEndFrame().size.height, Keyboard::kHeight);
        Rect slid = UserInfoViewController::kTableFrame;
        if (c.slides) slid.size.height -= Keyboard::kHeight + 5;
        EXPECT_EQ(table()->frame(), slid);
        if (c.slides) {
            EXPECT_EQ(table()->contentOffset().y, c.offset);
        }
        if (c.field == "userInfo.profession") ui_.savePng("keyboard");
        // Choosing the sex puts the keyboard away first: the table returns.
        ASSERT_TRUE(ui_.typeText("x"));
        screen_->hiddenKeyBoard();
        ui_.advance(400ms);
        EXPECT_FALSE(screen_->keyboardIsShowing());
        // The frame must come back exactly to `kTableFrame`.
        EXPECT_EQ(table()->frame(), UserInfoViewController::kTableFrame);
        // Clears the keyboard before popping, so the next pass's tap starts without it.
        Keyboard::reset();
        moreNavigation().popToRootViewController(false);
        ui_.drain();
    }
}

TEST_F(UserInfoTest, ChoosingTheLocationPutsTheKeyboardAwayFirst) {
    show(true);
    ASSERT_TRUE(ui_.tap(ui_.named("userInfo.email")));
    ui_.advance(400ms);
    ASSERT_TRUE(ui_.typeText("li@example.com"));
    ASSERT_TRUE(screen_->keyboardIsShowing());
    // The location row, tapped while the keyboard shows, puts it away and restores the frame
    // before the picker opens, and the typed email stays.
    tapProfileRow(5);  // still on screen above the keyboard
    EXPECT_FALSE(screen_->keyboardIsShowing());
    EXPECT_EQ(table()->frame(), UserInfoViewController::kTableFrame);
    EXPECT_TRUE(screen_->pPickerLocation());
    EXPECT_EQ(screen_->pTextFiledEmail()->text(), "li@example.com");
}

// The photo sheet nothing of the system shows, shown here with the screen as its delegate.
class PhotoSheetTest : public UserInfoTest {
protected:
    // The album is shared across tests, so any failure set on it is cleared.
    ~PhotoSheetTest() override { platform::PhotoAlbum::shared().setFailure(std::nullopt); }
    void showPhotoSheet() {
        show();
        // The button titles are given in this order, with the screen as the sheet's delegate.
        auto* sheet = new ActionSheet("", std::static_pointer_cast<ActionSheetDelegate>(screen_), "", "",
                                      {"拍照", "从相册选择", "查看大图"});
        sheet->setTag(UserInfoViewController::kPhotoSheet);
        sheet->showInView(screen_->view());
        ui_.advance(400ms);
    }
    void savePictureToAlbum() {
        QImage image(60, 60, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        bool saved = false;
        // The callback gets an empty optional on success. `drain` runs it before `saved` is
        // checked, while the captured reference is still in scope.
        platform::PhotoAlbum::shared().saveImage(image, [&](const std::optional<std::string>& error) {
            saved = !error;
        });
        ui_.drain();
        ASSERT_TRUE(saved);
    }
    platform::ImagePickerController* presentedPicker() const {
        // Null when nothing is presented or the presented screen is not an image picker.
        return dynamic_cast<platform::ImagePickerController*>(screen_->presentedViewController());
    }
};

TEST_F(PhotoSheetTest, TheLibraryPickerOffersTheAlbumAndClosesOnAPick) {
    // The album must hold a picture so the library picker has a button to tap.
    savePictureToAlbum();
    showPhotoSheet();
    ASSERT_TRUE(ui_.tap(ui_.button("从相册选择")));
    ui_.advance(400ms);
    auto* picker = presentedPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), platform::ImagePickerSourceType::PhotoLibrary);
    ASSERT_FALSE(picker->pictureButtons().empty());
    ui_.savePng("library");
    ASSERT_TRUE(ui_.tap(picker->pictureButtons().front()));
    ui_.advance(400ms);
    // A pick dismisses the picker and leaves the profile screen on top.
    EXPECT_FALSE(screen_->presentedViewController());
    EXPECT_EQ(topScreen(), screen_.get());
}

TEST_F(PhotoSheetTest, TheCameraPickerHasNoCameraAndCancels) {
    showPhotoSheet();
    ASSERT_TRUE(ui_.tap(ui_.button("拍照")));
    ui_.advance(400ms);
    auto* picker = presentedPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), platform::ImagePickerSourceType::Camera);
    // No camera is available, so the camera picker offers no pictures and can only be cancelled.
    EXPECT_FALSE(platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera));
    EXPECT_TRUE(picker->pictureButtons().empty());
    ASSERT_TRUE(ui_.tap(ui_.named("imagePicker.cancel")));
    ui_.advance(400ms);
    EXPECT_FALSE(screen_->presentedViewController());
}

TEST_F(PhotoSheetTest, ThePictureScreenShowsTheUsersHeadPicture) {
    showPhotoSheet();
    ASSERT_TRUE(ui_.tap(ui_.button("查看大图")));
    ui_.advance(400ms);
    auto* picture = dynamic_cast<PictureViewController*>(topScreen());
    ASSERT_TRUE(picture);
    // The picture path is the user's folder plus "/Head.jpg".
    EXPECT_EQ(picture->filePath(), PublicFunc::GetUserPath() + "/Head.jpg");
}

// A screen with a header that opens the profile.
class HeaderHost : public ViewController {
public:
    HeaderHost(bool isEditable, bool isPush, AccountShell* shell)
        : isEditable_(isEditable), isPush_(isPush), shell_(shell) {}
    void viewDidLoad() override {
        // The header is made when the view loads, so `header` stays null until then; the test
        // reads it only after the push.
        header = view()->makeSubview<UserInfoHeadView>(Rect{0, 0, 320, 500}, "defaultPhoto.png", "王芳", "签名",
                                                      isEditable_, isPush_, shell_);
    }
    UserInfoHeadView* header = nullptr;

private:
    bool isEditable_;
    bool isPush_;
    AccountShell* shell_;
};

TEST_F(UserInfoTest, AHeaderWithThePushActionOpensAProfileOnTheMoreStack) {
    openMoreStack();
    auto host = std::make_shared<HeaderHost>(false, true, &shell_);
    push(host);
    // A header made not editable disables the name field and the signature, yet its push control
    // still opens a profile on the More stack.
    EXPECT_FALSE(host->header->nameField()->isEnabled());
    EXPECT_FALSE(host->header->signatureInput()->editable());
    ASSERT_TRUE(ui_.tap(ui_.named("userInfoHead.push")));
    ui_.advance(400ms);
    EXPECT_TRUE(dynamic_cast<UserInfoViewController*>(topScreen()));
}

}  // namespace
}  // namespace account_test
