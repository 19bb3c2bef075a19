/*
 * Drives the new-person screen: viewDidLoad builds the name, organisation and phone fields from
 * initial_, and typedPerson merges what was typed back into a copy of initial_. done saves a
 * non-empty person through a newly created AddressBook, and complete reports the result once to
 * the delegate. completed_ makes cancel and done act at most once.
 */
#include "platform/addressbook/ui/NewPersonViewController.h"

#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/addressbook/ui/PhoneFieldsView.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

using namespace platform::ui;

namespace platform {

namespace {

constexpr double kFieldHeight = 36;

// Empty or spaces-only text counts as absent. For example, "  " gives nullopt, while " Li" is
// returned unchanged; other whitespace such as tabs is kept.
std::optional<std::string> nonBlank(const std::string& text) {
    if (text.find_first_not_of(' ') == std::string::npos) return std::nullopt;
    return text;
}

TextField* makeField(View* parent, double y, const std::string& placeholder, const std::string& name,
                     const std::optional<std::string>& text) {
    auto* field = parent->makeSubview<TextField>(Rect{10, y, 300, kFieldHeight});
    field->setObjectName(name);
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setPlaceholder(placeholder);
    field->setFont(Font::systemFontOfSize(16));
    field->setText(text.value_or(""));
    return field;
}

}  // namespace

NewPersonViewController::NewPersonViewController() = default;

NewPersonViewController::~NewPersonViewController() = default;

void NewPersonViewController::viewDidLoad() {
    setTitle(kTitle);
    navigationItem().setLeftBarButtonItem(
        std::make_shared<BarButtonItem>("取消", BarButtonItemStyle::Bordered, [this] { cancel(); }));
    navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>("完成", BarButtonItemStyle::Done, [this] { done(); }));

    view()->setBackgroundColor(Color::rgb(237, 237, 237));
    auto* scroll = view()->makeSubview<ScrollView>(Rect{0, 0, 320, view()->frame().size.height});
    // Rows sit 42 points apart: a 36-point field plus a 6-point gap.
    lastNameField_ = makeField(scroll, 12, "姓氏", "newPerson.lastName", initial_.lastName);
    firstNameField_ = makeField(scroll, 54, "名字", "newPerson.firstName", initial_.firstName);
    organizationField_ = makeField(scroll, 96, "公司", "newPerson.organization", initial_.organization);
    phoneFields_ = scroll->makeSubview<PhoneFieldsView>(Rect{10, 146, 300, 0});
    // The scroll content grows with the phone rows: 146 above them plus 20 below.
    phoneFields_->setHeightChanged([this, scroll] {
        scroll->setContentSize({320, 146 + phoneFields_->contentHeight() + 20});
    });
    auto phones = initial_.phones;
    // A person with no phones still gets one empty mobile row to type into.
    if (phones.empty()) phones.push_back({AddressBookLabels::kMobile, ""});
    phoneFields_->setPhones(phones);
}

// Starting from initial_ keeps fields this screen does not show, such as e-mails and image, in the
// result.
Person NewPersonViewController::typedPerson() const {
    Person person = initial_;
    person.lastName = nonBlank(lastNameField_->text());
    person.firstName = nonBlank(firstNameField_->text());
    person.organization = nonBlank(organizationField_->text());
    person.phones = phoneFields_->phones();
    return person;
}

void NewPersonViewController::cancel() {
    if (!completed_) complete(nullptr);
}

void NewPersonViewController::done() {
    // Before the view loads, the field pointers are still null, so there is nothing to read.
    if (completed_ || !isViewLoaded()) return;
    auto person = std::make_shared<Person>(typedPerson());
    // A person with no names, no organisation and no phone rows is reported like a cancel and
    // nothing is written.
    const bool empty = !person->lastName && !person->firstName && !person->organization && person->phones.empty();
    if (empty) {
        complete(nullptr);
        return;
    }
    // A handle of its own: the contact store's handle may be replaced by a rebuild at any time.
    auto book = AddressBook::create();
    if (book) book->addPerson(person);
    // On failure completed_ stays false, so the user can try "完成" again or cancel.
    if (!book || !book->save()) {
        Logger::shared().error("addressbook", "the new person could not be saved");
        (new AlertView("", "无法保存联系人", {}, "好"))->show();
        return;
    }
    complete(person);
}

// completed_ is set before the delegate runs, so a re-entrant cancel or done during the callback
// does nothing.
void NewPersonViewController::complete(std::shared_ptr<Person> person) {
    completed_ = true;
    auto keep = shared_from_this();  // the delegate dismisses the screen
    if (auto delegate = delegate_.lock()) delegate->newPersonViewControllerDidComplete(*this, std::move(person));
}

}  // namespace platform
