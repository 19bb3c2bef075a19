/*
 * Edits a person's phone numbers as rows built from entries_, the label and number pairs kept
 * between rebuilds. Every change (remove, add, or a label chosen on the LabelSheet) first copies
 * the typed text back into entries_ with keepTypedNumbers. It then rebuilds all rows on the next
 * run-loop turn, because the tapped button is itself part of a row. phones() reads the live fields
 * rather than entries_. Each rebuild resizes the view to contentHeight and calls the height
 * callback.
 */
#include "platform/addressbook/ui/PhoneFieldsView.h"

#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include <QPointer>

using namespace platform::ui;

namespace platform {

namespace {

// The labels a person may choose for a number, in the platform's order.
const char* const kChoosableLabels[] = {
    AddressBookLabels::kMobile, AddressBookLabels::kIPhone,  AddressBookLabels::kHome,
    AddressBookLabels::kWork,   AddressBookLabels::kMain,    AddressBookLabels::kHomeFax,
    AddressBookLabels::kWorkFax, AddressBookLabels::kPager,  AddressBookLabels::kOther,
};
// Bounds the sheet's button index in LabelSheet, so only indices into kChoosableLabels can pick a
// label.
constexpr int kChoosableCount = sizeof(kChoosableLabels) / sizeof(kChoosableLabels[0]);

// A row from the left: the label button, the number field, and "删除" at the right end with a
// gap before it, so that the field's border never runs under the button's title.
constexpr double kFieldX = 88;
// With a row width of 320, the delete button starts at 320 - 5 - 50 = 265 and the number field is
// 265 - 8 - 88 = 169 points wide.
constexpr double kDeleteWidth = 50;
constexpr double kDeleteRightMargin = 5;
constexpr double kGapBeforeDelete = 8;

// Only spaces count as blank, and an empty text is blank too, since find_first_not_of then finds
// nothing.
bool isBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// Delegate of the label action sheet. One instance lives as long as the view and serves every
// sheet, so row holds the row of the sheet opened last.
class PhoneFieldsView::LabelSheet : public ActionSheetDelegate {
public:
    explicit LabelSheet(PhoneFieldsView* owner) : owner_(owner) {}
    void clickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) override {
        // The owner is a QPointer, so a sheet answered after the view is destroyed does nothing.
        // Cancel and out-of-range indices also leave the label unchanged.
        if (!owner_ || buttonIndex == sheet.cancelButtonIndex() || buttonIndex < 0 || buttonIndex >= kChoosableCount)
            return;
        // Typed numbers are saved first because the rebuild recreates every field from entries_.
        owner_->keepTypedNumbers();
        if (row >= 0 && row < static_cast<int>(owner_->entries_.size())) {
            owner_->entries_[row].label = kChoosableLabels[buttonIndex];
            owner_->rebuildLater();
        }
    }
    int row = -1;

private:
    QPointer<PhoneFieldsView> owner_;
};

PhoneFieldsView::PhoneFieldsView(const Rect& frame)
    : View(frame), labelSheet_(std::make_shared<LabelSheet>(this)) {
    rebuild();
}

PhoneFieldsView::~PhoneFieldsView() = default;

void PhoneFieldsView::setPhones(std::vector<LabeledValue<std::string>> phones) {
    entries_ = std::move(phones);
    rebuild();
}

std::vector<LabeledValue<std::string>> PhoneFieldsView::phones() const {
    std::vector<LabeledValue<std::string>> out;
    for (const Row& row : rows_) {
        const std::string number = row.numberField->text();
        if (!isBlank(number)) out.push_back({row.label, number});
    }
    return out;
}

// One row per entry plus the add button's row, so two numbers give 3 * 44 = 132.
double PhoneFieldsView::contentHeight() const { return (entries_.size() + 1) * kRowHeight; }

void PhoneFieldsView::keepTypedNumbers() {
    // Copies field text into entries_ by position. This relies on rows_ still matching entries_,
    // which holds until entries_ changes and a rebuild follows.
    for (std::size_t i = 0; i < rows_.size() && i < entries_.size(); ++i) entries_[i].value = rows_[i].numberField->text();
}

void PhoneFieldsView::chooseLabel(int row) {
    std::vector<std::string> titles;
    for (const char* label : kChoosableLabels) titles.push_back(AddressBookLabels::copyLocalizedLabel(label));
    // Set before the sheet shows, because the shared delegate reads it when a button is chosen.
    labelSheet_->row = row;
    auto* sheet = new ActionSheet("选择标签", labelSheet_, "取消", "", titles);
    sheet->showInView(nullptr);
}

void PhoneFieldsView::removeRow(int row) {
    keepTypedNumbers();
    if (row < 0 || row >= static_cast<int>(entries_.size())) return;
    entries_.erase(entries_.begin() + row);
    // The pressed button is one of the rows: they are rebuilt once its tap has ended.
    rebuildLater();
}

void PhoneFieldsView::addRow() {
    keepTypedNumbers();
    entries_.push_back({AddressBookLabels::kMobile, ""});
    rebuildLater();
}

void PhoneFieldsView::rebuildLater() {
    QPointer<PhoneFieldsView> self(this);
    // Deferred through the main run loop. The QPointer skips the rebuild if the view is gone by
    // then.
    RunLoop::main().post([self] {
        if (self) self->rebuild();
    });
}

void PhoneFieldsView::rebuild() {
    // All rows are discarded and built again, so the row index each button's closure captures
    // matches entries_ as of this rebuild.
    if (rowsView_) (void)rowsView_->removeFromSuperview();
    rows_.clear();
    const double width = frame().size.width;
    rowsView_ = makeSubview<View>(Rect{0, 0, width, contentHeight()});
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const int row = static_cast<int>(i);
        const double y = i * kRowHeight;
        Row r;
        r.label = entries_[i].label;
        r.labelButton = rowsView_->makeSubview<Button>(Rect{0, y + 7, 80, 30});
        r.labelButton->setObjectName("person.phoneLabel." + std::to_string(i));
        r.labelButton->setTitle(AddressBookLabels::copyLocalizedLabel(r.label));
        r.labelButton->setTitleColor(Color::rgb(76, 86, 108));
        r.labelButton->setTitleFont(Font::boldSystemFontOfSize(13));
        r.labelButton->addTarget(TouchUpInside, [this, row](Control&) { chooseLabel(row); });
        const double deleteX = width - kDeleteRightMargin - kDeleteWidth;
        const double fieldWidth = deleteX - kGapBeforeDelete - kFieldX;
        r.numberField = rowsView_->makeSubview<TextField>(Rect{kFieldX, y + 7, fieldWidth, 30});
        r.numberField->setObjectName("person.phone." + std::to_string(i));
        r.numberField->setBorderStyle(TextBorderStyle::RoundedRect);
        r.numberField->setKeyboardType(KeyboardType::PhonePad);
        r.numberField->setPlaceholder("电话");
        r.numberField->setText(entries_[i].value);
        auto* remove = rowsView_->makeSubview<Button>(Rect{deleteX, y + 7, kDeleteWidth, 30});
        remove->setObjectName("person.deletePhone." + std::to_string(i));
        remove->setTitle("删除");
        remove->setTitleColor(Color::redColor());
        remove->setTitleFont(Font::systemFontOfSize(14));
        remove->addTarget(TouchUpInside, [this, row](Control&) { removeRow(row); });
        rows_.push_back(r);
    }
    // The add button sits below the last row, at n * 44 + 7 for n entries.
    auto* add = rowsView_->makeSubview<Button>(Rect{0, entries_.size() * kRowHeight + 7, width, 30});
    add->setObjectName("person.addPhone");
    add->setTitle("添加电话");
    add->setTitleColor(Color::rgb(50, 79, 133));
    add->setTitleFont(Font::boldSystemFontOfSize(14));
    add->addTarget(this, &PhoneFieldsView::addRow, TouchUpInside);
    // The view's height follows the row count, so the owner can move what lies below it. This also
    // runs from the constructor and setPhones.
    Rect f = frame();
    f.size.height = contentHeight();
    setFrame(f);
    if (heightChanged_) heightChanged_();
}

}  // namespace platform
