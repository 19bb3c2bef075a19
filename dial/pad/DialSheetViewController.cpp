/*
 * Builds the pad's view in viewDidLoad: the background strip, the number label, the delete button,
 * and then the twelve keys through makeKeys. The typed text lives in the label itself.
 * searchKeyCount_ counts the characters typed since the placeholder went away. Each change goes
 * through beginTyping or delAction to adjust that count, and then report sends the label's current
 * text and the tag of its cause to the delegate. slideIn and slideOut animate the view's frame
 * between shownTop and visibleHeight. slideGeneration_ lets a later slide in cancel an earlier
 * slide out's removal of the view.
 */
#include "dial/pad/DialSheetViewController.h"

#include "Common/PublicFunc.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeypadKeys.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

namespace {

constexpr double kWidth = 320;
constexpr double kKeysTop = 49;
constexpr double kKeyHeight = 52;
constexpr int kKeyCount = 12;
constexpr int kZeroKey = 11;  // the middle key of the last row
// There are four rows of 52 under the 49-high display: 49 + 4 × 52 = 257.
constexpr double kSheetHeight = kKeysTop + 4 * kKeyHeight;

// Keys are numbered 1 to 12 in reading order. Only key 11 changes: its tag becomes 0, so tags 0-9
// equal the digits, while key 10 keeps tag 10 (kTagStar) and key 12 keeps tag 12 (kTagHash).
std::int32_t tagOfKey(int i) { return i == kZeroKey ? 0 : i; }

// The character a key types (what its desktop key types too).
char characterOfKey(int i) {
    switch (i) {
        case DialSheetViewController::kTagStar: return '*';
        case kZeroKey: return '0';
        case DialSheetViewController::kTagHash: return '#';
        // Keys 1-9 type their own digit.
        default: return static_cast<char>('0' + i);
    }
}

// For example, key 11 gets "dial.key0" and key 7 gets "dial.key7".
std::string objectNameOfKey(int i) {
    switch (i) {
        case DialSheetViewController::kTagStar: return "dial.keyStar";
        case kZeroKey: return "dial.key0";
        case DialSheetViewController::kTagHash: return "dial.keyHash";
        default: return "dial.key" + std::to_string(i);
    }
}

}  // namespace

DialSheetViewController::DialSheetViewController() = default;
DialSheetViewController::~DialSheetViewController() = default;

// 242 + 257 = 499 and 154 + 257 = 411, so a shown sheet ends exactly at the foot of the visible
// area.
double DialSheetViewController::visibleHeight() { return Screen::main().isTall() ? 499 : 411; }
double DialSheetViewController::shownTop() { return Screen::main().isTall() ? 242 : 154; }

void DialSheetViewController::viewDidLoad() {
    View* root = view();
    // The sheet starts at its shown position; slideIn later moves it below and animates it back
    // up.
    root->setFrame({0, shownTop(), kWidth, kSheetHeight});
    root->setObjectName(QStringLiteral("dial.sheet"));
    searchKeyCount_ = 0;

    root->makeSubview<ImageView>(Rect{0, 0, kWidth, 49}, Image::named("text_in.png"));

    numberUL_ = root->makeSubview<Label>(Rect{20, 6, 240, 38});
    numberUL_->setObjectName(QStringLiteral("dial.number"));
    numberUL_->setBackgroundColor(Color::clearColor());
    numberUL_->setTextAlignment(TextAlignment::Center);
    numberUL_->setAdjustsFontSizeToFitWidth(true);
    numberUL_->setMinimumFontSize(16);
    // The placeholder is drawn at 18 points; beginTyping switches the label to 34 points for the
    // number.
    numberUL_->setFont(Font::systemFontOfSize(kPlaceholderFontSize));
    numberUL_->setTextColor(Color::whiteColor());
    // The end of a long number stays visible.
    numberUL_->setLineBreakMode(LineBreakMode::HeadTruncation);
    numberUL_->setText(kPlaceholder);
    // Each count change sets the text colour back to white through observeValueForKeyPath.
    addSearchKeyCountObserver([this](std::int32_t) { observeValueForKeyPath("searchKeyCount"); });

    auto* del = root->makeSubview<Button>(Rect{268, 1, 52, 47.5});
    del->setObjectName(QStringLiteral("dial.delete"));
    del->setImage(Image::named("call_del.png"));
    del->setImage(Image::named("call_del_select.png"), StateHighlighted);
    del->setTag(kTagDelete);
    // A tap deletes one character; a long press clears everything through longPressDelete.
    del->addTarget(TouchUpInside, [this](Control&) { delAction(); });
    del->addGestureRecognizer(std::make_unique<LongPressGestureRecognizer>([this](GestureRecognizer&) { longPressDelete(); }));

    makeKeys(*root, *del);
}

void DialSheetViewController::makeKeys(View& root, Button& del) {
    // On a desktop the keyboard is the pad: its keys tap the pad's, Backspace the delete key,
    // and Enter places the call as the shell's call button does.
    auto* keyboard = new KeypadKeys(root);  // owned by the sheet's view
    static constexpr double kColumnX[] = {0, 107, 213};
    // The column widths 107 + 106 + 107 fill the 320 width.
    static constexpr double kColumnWidth[] = {107, 106, 107};
    for (int i = 1; i <= kKeyCount; ++i) {
        // e runs from 0 to 11: row e/3 and column e%3. So key 11 (e = 10) lands in row 3, column
        // 1, the middle of the last row.
        const int e = i - 1;
        const int row = e / 3;
        const int column = e % 3;
        auto* key = root.makeSubview<Button>(
            Rect{kColumnX[column], kKeysTop + kKeyHeight * row, kColumnWidth[column], kKeyHeight});
        key->setObjectName(QString::fromStdString(objectNameOfKey(i)));
        key->setBackgroundImage(Image::named("call_" + std::to_string(i) + "_nor.png"));
        key->setBackgroundImage(Image::named("call_" + std::to_string(i) + "_nor_select.png"), StateHighlighted);
        key->setTag(tagOfKey(i));
        key->addTarget(TouchUpInside, [this](Control& c) { dialAction(static_cast<Button&>(c)); });
        // TouchDown plays the click at once; TouchUpInside then types the character.
        key->addTarget(TouchDown, [this](Control& c) { keyTouchDown(static_cast<Button&>(c)); });
        keyboard->bindCharacter(characterOfKey(i), *key);
        // Only the 0 key also takes a long press and the desktop's "+" key, and both of these type
        // "+".
        if (i == kZeroKey) {
            key->addGestureRecognizer(
                std::make_unique<LongPressGestureRecognizer>([this](GestureRecognizer& r) { longPressZero(r); }));
            keyboard->bindKey(Qt::Key_Plus, *key, [this] { typePlus(); });
        }
    }
    keyboard->bindKey(Qt::Key_Backspace, del);
    // Return and Enter both run dialNumber, which reports nothing while no character is typed.
    for (const int enter : {Qt::Key_Return, Qt::Key_Enter}) keyboard->bindKey(enter, del, [this] { dialNumber(); });
}

void DialSheetViewController::setSearchKeyCount(std::int32_t count) {
    searchKeyCount_ = count;
    // The observers are copied first, so an observer that adds another one while it is being
    // called does not disturb the loop.
    const auto observers = countObservers_;
    for (const auto& observer : observers) observer(count);
}

void DialSheetViewController::addSearchKeyCountObserver(CountObserver observer) {
    countObservers_.push_back(std::move(observer));
}

void DialSheetViewController::observeValueForKeyPath(const std::string& keyPath) {
    // Only the "searchKeyCount" path acts, and only once the label exists.
    if (keyPath == "searchKeyCount" && numberUL_) numberUL_->setTextColor(Color::whiteColor());
}

void DialSheetViewController::keyTouchDown(Button& key) {
    // Tags up to 12 (digits, star and hash) play the wav resource named "key" plus the tag, e.g.
    // "key0" for 0 and "key10" for star. Any larger tag plays nothing.
    if (key.tag() <= kTagHash) PublicFunc::PlayShortResourceSound("key" + std::to_string(key.tag()), "wav");
}

void DialSheetViewController::beginTyping() {
    // At count 0 the label still shows the placeholder, so it is cleared and given the number font
    // before the first character goes in.
    if (searchKeyCount_ == 0) {
        numberUL_->setText("");
        numberUL_->setFont(Font::systemFontOfSize(kNumberFontSize));
    }
    setSearchKeyCount(searchKeyCount_ + 1);
}

void DialSheetViewController::dialAction(Button& key) {
    const std::int32_t tag = key.tag();
    // Only tags below 13 type; any other tag does nothing.
    if (tag >= kTagDial) return;
    beginTyping();
    std::string text = numberUL_->text();
    if (tag == kTagStar) text += "*";
    else if (tag == kTagHash) text += "#";
    else text += std::to_string(tag);
    numberUL_->setText(text);
    report(tag);
}

void DialSheetViewController::longPressZero(GestureRecognizer& recognizer) {
    // Only the Began state types, so one long press adds a single "+" however long it is held.
    if (recognizer.state() == GestureRecognizer::State::Began) typePlus();
}

void DialSheetViewController::typePlus() {
    beginTyping();
    numberUL_->setText(numberUL_->text() + "+");
    // "+" is reported with the star tag.
    report(kTagStar);
}

void DialSheetViewController::delAction() {
    // At count 0 the label holds the placeholder or nothing, so nothing is deleted or reported.
    // The placeholder is still restored if the text is empty.
    if (searchKeyCount_ > 0) {
        setSearchKeyCount(searchKeyCount_ - 1);
        std::string text = numberUL_->text();
        if (!text.empty()) {
            text.pop_back();  // the pad types single-byte characters only
            numberUL_->setText(text);
        }
        report(kTagDelete);
    }
    // For example, count 1 with text "5" becomes count 0 and text "": the delegate is told ""
    // first, and then the placeholder comes back.
    if (numberUL_->text().empty()) showPlaceholder();
}

// Each call deletes only one character; clearNumber loops it searchKeyCount times.
void DialSheetViewController::clearNum() { delAction(); }

void DialSheetViewController::longPressDelete() {
    // The delegate hears first. Then the count drops to 0, which the observers are told, and the
    // placeholder returns. No buttonsAction is sent.
    delegate_.tell([](DialSheetViewControllerDelegate& d) { d.deleteButtonLongPress(); });
    setSearchKeyCount(0);
    numberUL_->setText("");
    showPlaceholder();
}

void DialSheetViewController::showPlaceholder() {
    numberUL_->setTextAlignment(TextAlignment::Center);
    numberUL_->setText(kPlaceholder);
    numberUL_->setFont(Font::systemFontOfSize(kPlaceholderFontSize));
}

void DialSheetViewController::dialNumber() {
    // Count 0 means the label shows the placeholder, which must not be dialled or added.
    if (searchKeyCount_ != 0) report(kTagDial);
}

void DialSheetViewController::addContact() {
    if (searchKeyCount_ != 0) report(kTagAddContact);
}

void DialSheetViewController::report(std::int32_t tag) {
    // The delegate gets the label's current text, so the label must be updated before report is
    // called.
    const std::string text = numberUL_->text();
    delegate_.tell([&](DialSheetViewControllerDelegate& d) { d.buttonsAction(text, tag); });
}

void DialSheetViewController::slideIn() {
    View* sheet = view();
    // Bumping the generation voids the completion of any slide out still animating, so that slide
    // does not remove the sheet.
    ++slideGeneration_;
    slidingOut_ = false;
    const Size size = sheet->frame().size;
    // The sheet jumps below the visible area first and then animates up to shownTop.
    sheet->setFrame({{0, visibleHeight()}, size});
    const Rect shown{{0, shownTop()}, size};
    // The QPointer makes the animation do nothing if the view is destroyed first.
    QPointer<View> moving = sheet;
    View::animate(kSlideSeconds, [moving, shown] {
        if (moving) moving->setFrame(shown);
    });
}

void DialSheetViewController::slideOut() {
    View* sheet = view();
    const int generation = ++slideGeneration_;
    slidingOut_ = true;
    const Rect hidden{{0, visibleHeight()}, sheet->frame().size};
    QPointer<View> moving = sheet;
    // The completion holds the controller only weakly; a controller that is gone by then skips the
    // removal.
    std::weak_ptr<ViewController> weak = weak_from_this();
    View::animate(
        kSlideSeconds, [moving, hidden] { if (moving) moving->setFrame(hidden); },
        [weak, generation](bool finished) {
            auto self = std::static_pointer_cast<DialSheetViewController>(weak.lock());
            // A slide in since then keeps the sheet where it is.
            if (self && generation == self->slideGeneration_) self->animationDidStop("removeFromSuperviewWithAnimation", finished);
        });
}

void DialSheetViewController::animationDidStop(const std::string& animationID, bool) {
    if (animationID != "removeFromSuperviewWithAnimation") return;
    // slidingOut_ clears whether or not the animation finished, so sheetShown judges by the
    // superview again.
    slidingOut_ = false;
    // The controller keeps owning its view once it has left the superview.
    if (isViewLoaded() && view()->superview()) (void)view()->removeFromSuperview().release();
}
