#pragma once
// The address book's person view: the person's name and organisation over their phone
// numbers, each with its label as the address book shows it. A tap on a number asks the
// delegate whether the platform's own action (a telephone call, which this system cannot
// place) should run. In editing mode the numbers become editable rows (PhoneFieldsView):
// change, delete, add, choose a label. Leaving editing puts the typed numbers into the person
// in memory; the bar's "完成" (shown when editing is allowed) also saves the handle the view was
// given, so the store hears of it through its change callback. Whoever opens the view for a
// purpose of its own replaces the bar's buttons and saves when it decides.
#include "platform/addressbook/AddressBookRecords.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class Label;
class ScrollView;
}  // namespace platform::ui

namespace platform {

class AddressBook;
class PhoneFieldsView;
class PersonViewController;

class PersonViewControllerDelegate {
public:
    virtual ~PersonViewControllerDelegate() = default;
    // A tap on the phone number at `phoneIndex`; true lets the platform's own action run.
    virtual bool shouldPerformDefaultActionForPerson(PersonViewController& controller, const Person& person,
                                                     int phoneIndex) = 0;
};

class PersonViewController : public ui::ViewController {
public:
    PersonViewController();
    ~PersonViewController() override;

    void setAddressBook(std::shared_ptr<AddressBook> book) { addressBook_ = std::move(book); }
    const std::shared_ptr<AddressBook>& addressBook() const { return addressBook_; }
    void setDisplayedPerson(std::shared_ptr<Person> person);
    const std::shared_ptr<Person>& displayedPerson() const { return person_; }
    // Held weakly.
    void setPersonViewDelegate(std::weak_ptr<PersonViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Shows the bar's "编辑" button, which turns into "完成" while editing.
    void setAllowsEditing(bool allows);
    bool allowsEditing() const { return allowsEditing_; }
    bool isEditing() const { return editing_; }
    // Leaving editing keeps the typed numbers in the person (not saved).
    void setEditing(bool editing);

    // How the person's name reads on the view: an application gives the form its other screens
    // show, so that a person is named alike everywhere. Without one, or when it gives an empty
    // text: personDisplayName.
    using NameFormat = std::function<std::string(const Person&)>;
    void setNameFormat(NameFormat format);

    // A tap on the shown number at the index.
    void tapPhone(int phoneIndex);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void toggleEditing();
    void showPerson();
    void updateEditButton();

    std::shared_ptr<AddressBook> addressBook_;
    std::shared_ptr<Person> person_;
    std::weak_ptr<PersonViewControllerDelegate> delegate_;
    NameFormat nameFormat_;
    bool allowsEditing_ = false;
    bool editing_ = false;
    ui::Label* nameLabel_ = nullptr;
    ui::Label* organizationLabel_ = nullptr;
    ui::ScrollView* scroll_ = nullptr;
    ui::View* phonesView_ = nullptr;
    PhoneFieldsView* phoneFields_ = nullptr;
};

// The name the person view shows: family and given name (no blank between Chinese ones),
// else the organisation; "无姓名" for neither.
std::string personDisplayName(const Person& person);

}  // namespace platform
