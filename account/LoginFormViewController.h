#pragma once
// What the login and registration screens share: the full-screen scroll view over the
// background picture, the keyboard handling (return or a tap on the background hides the
// keyboard; the form stays where it is, as no on-screen keyboard covers it on a desktop), the
// button-less alerts, the one request client, the form's buttons, and the table of form rows
// with the country row's label. On a 4-inch screen every element sits 60 points lower.
#include "LogicLayer/source/NetPhoneServerController.h"
#include "account/LoginAlerts.h"
#include "account/RLSectionNode.h"
#include "account/SelectCountryViewDelegate.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class Label;
class ScrollView;
class View;
}  // namespace platform::ui

class AccountShell;

class LoginFormViewController : public platform::ui::ViewController,
                                public platform::ui::TextFieldDelegate,
                                public NetPhoneServerControllerDelegate,
                                public SelectCountryViewDelegate,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate {
public:
    // `shell`: the application shell the login answers go to (none: that part is skipped).
    explicit LoginFormViewController(AccountShell* shell);
    ~LoginFormViewController() override;

    // Makes the choice the account country, shows it in the country row, then countryDidChange.
    void selectedCountry(const std::string& name, const std::string& areaCode) override;
    // No answer came: for this screen's requests the prompt shows "net_error".
    void requestNetPhoneServerFailed(int serverType) override;

    int numberOfSections(platform::ui::TableView& tableView) override;
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return kRowHeight;
    }

    bool textFieldShouldClear(platform::ui::TextField& field) override { return true; }
    bool textFieldShouldReturn(platform::ui::TextField& field) override;

protected:
    static constexpr double kRowHeight = 40;

    AccountShell* const shell_;

    // The screen's own request types; the failure of a request with its text.
    virtual bool answersTo(int serverType) const = 0;
    virtual void requestFailed(const std::string& text) = 0;
    virtual void countryDidChange() {}
    // Shows the 2-second prompt; onTimer follows when it has gone.
    void handlePromptAlertView(const std::string& text);

    // The stored text of a setting, empty when none.
    static std::string storedText(const char* key);
    // 6 to 16 characters, as a person counts them.
    static bool passwordLengthFits(const std::string& password);
    // A reply that opened or logged in an account: `result` 0 and a user id. Anything else
    // stores nothing.
    static bool opensAccount(const platform::Value& reply);

    // Pushes the country picker (own bar) that reports to this screen.
    void openCountryPicker();
    // Makes the choice the account country and shows it in the row's label as "name (code)".
    static void takeCountry(const std::string& name, const std::string& areaCode, platform::ui::Label* label);
    // The end of a login: the shell fetches the account's template configuration and goods
    // list, and the login window closes onto the main window.
    void closeLoginWindowForNewAccount();

    // 60 on a 4-inch screen, else 0: added to every y of the form.
    static double tallOffset();
    // The scroll view, the background picture at y = -20 and the hidden logo.
    void buildBackground();
    // A tap on the background or on `area` hides the keyboard.
    void installTapRecognizer(platform::ui::View* area);
    void viewTapped();
    void hideKeyboard();

    // A form button of the frame given, with images for the normal and pressed states.
    platform::ui::Button* makeButton(platform::ui::View* parent, const platform::ui::Rect& frame,
                                     const std::string& title, const std::string& normalImage,
                                     const std::string& pressedImage, const char* objectName);
    // The text field of a form row, created once and moved into each new cell.
    platform::ui::TextField* makeField(const platform::ui::Rect& frame, const char* objectName);
    void placeInCell(platform::ui::View* cell, platform::ui::View* field);

    std::shared_ptr<LoginFormViewController> self();
    // Starts a new request; the one before is released first and answers nothing more.
    void sendRequest(int requestType, const platform::Value& info);
    // The prompt's 2 seconds are over and it has gone.
    virtual void onTimer() {}
    // The analytics event of a button press.
    static void recordEvent(const std::string& eventId);

    std::vector<RLSectionNode> formSections_;
    QPointer<platform::ui::Label> countryLabel_;
    QPointer<platform::ui::TextField> passwordField_;
    // The password the request in flight carries, stored when it succeeds.
    std::string sentPassword_;
    // Login prompts fade out; registration prompts go at once.
    bool promptAnimatedDismiss_ = true;
    platform::ui::ScrollView* scrollView_ = nullptr;
    std::unique_ptr<LoginAlerts> alerts_;
    std::unique_ptr<NetPhoneServerController> request_;
};
