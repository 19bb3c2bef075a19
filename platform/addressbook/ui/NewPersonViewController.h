#pragma once
// The address book's new-person screen ("新建联系人"): family name, given name, organisation
// and phone numbers with a label each; "取消" and "完成" on the bar. "完成" adds the person
// through a handle of the screen's own and saves it, so every other handle (the contact store)
// hears of the change; the delegate then gets the saved person, with its record id. A screen
// left empty saves nothing and reports like "取消": no person. A refused save shows an alert
// and keeps the screen open with what was typed. The opener dismisses the screen.
#include "platform/addressbook/AddressBookRecords.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace platform::ui {
class TextField;
}

namespace platform {

class PhoneFieldsView;
class NewPersonViewController;

class NewPersonViewControllerDelegate {
public:
    virtual ~NewPersonViewControllerDelegate() = default;
    // person: the saved person, or nullptr after "取消".
    virtual void newPersonViewControllerDidComplete(NewPersonViewController& controller,
                                                    std::shared_ptr<Person> person) = 0;
};

class NewPersonViewController : public ui::ViewController {
public:
    static constexpr const char* kTitle = "新建联系人";

    NewPersonViewController();
    ~NewPersonViewController() override;

    // What the screen starts with (a number to keep, say); set before it is shown.
    void setDisplayedPerson(Person person) { initial_ = std::move(person); }
    // Held weakly.
    void setNewPersonViewDelegate(std::weak_ptr<NewPersonViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The bar's buttons.
    void cancel();
    void done();

    void viewDidLoad() override;

private:
    Person typedPerson() const;
    void complete(std::shared_ptr<Person> person);

    Person initial_;
    std::weak_ptr<NewPersonViewControllerDelegate> delegate_;
    ui::TextField* lastNameField_ = nullptr;
    ui::TextField* firstNameField_ = nullptr;
    ui::TextField* organizationField_ = nullptr;
    PhoneFieldsView* phoneFields_ = nullptr;
    bool completed_ = false;
};

}  // namespace platform
