/*
 * Shared base of the login forms. It builds a scrolling background and makes text fields that wait
 * in the scroll view until a table cell shows them. It sends one server request at a time, with
 * itself as the request's delegate. Table sections and rows come from formSections_. Alerts go
 * through a LoginAlerts whose prompt calls onTimer when it closes. A chosen country is written to
 * the account setting and to its label. Once a new account opens, closeLoginWindowForNewAccount
 * asks the shell for its data and closes the window.
 */
#include "account/LoginFormViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "account/AccountFormCells.h"
#include "account/AccountShell.h"
#include "account/LoginAnswer.h"
#include "account/LoginWindow.h"
#include "account/SelectCountryViewController.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

using namespace platform::ui;

LoginFormViewController::LoginFormViewController(AccountShell* shell)
    : shell_(shell), alerts_(std::make_unique<LoginAlerts>([this] { onTimer(); })) {}

LoginFormViewController::~LoginFormViewController() = default;

std::string LoginFormViewController::storedText(const char* key) {
    // A key that was never stored reads as an empty string.
    return CommonFunc::GetLocalDataString(key).value_or("");
}

bool LoginFormViewController::passwordLengthFits(const std::string& password) {
    return account_form::passwordLengthFits(password);
}

bool LoginFormViewController::opensAccount(const platform::Value& reply) { return login_answer::opensAccount(reply); }

void LoginFormViewController::selectedCountry(const std::string& name, const std::string& areaCode) {
    takeCountry(name, areaCode, countryLabel_);
    countryDidChange();
}

void LoginFormViewController::requestNetPhoneServerFailed(int serverType) {
    alerts_->dismissProgress();
    // The password held for the pending request is dropped on failure. The error is shown only for
    // request types that answersTo accepts.
    sentPassword_.clear();
    if (answersTo(serverType)) requestFailed(LoginAlerts::localized("net_error"));
}

int LoginFormViewController::numberOfSections(TableView&) { return static_cast<int>(formSections_.size()); }

int LoginFormViewController::numberOfRowsInSection(TableView&, int section) {
    // at() throws for a section outside formSections_.
    return static_cast<int>(formSections_.at(section).children.size());
}

void LoginFormViewController::handlePromptAlertView(const std::string& text) {
    alerts_->showPrompt(text, promptAnimatedDismiss_);
}

void LoginFormViewController::openCountryPicker() {
    auto picker = std::make_shared<SelectCountryViewController>();
    picker->setIsNeedCustomNavigation(true);
    picker->setDelegate(std::static_pointer_cast<SelectCountryViewDelegate>(self()));
    // Without a navigation controller, the picker is made and dropped without being shown.
    if (navigationController()) navigationController()->pushViewController(picker, true);
}

// The account country changes even when there is no label to update.
void LoginFormViewController::takeCountry(const std::string& name, const std::string& areaCode, Label* label) {
    PublicFunc::SetAccountCountryCodeAndName(areaCode, name);
    if (label) label->setText(name + " (" + areaCode + ")");
}

void LoginFormViewController::closeLoginWindowForNewAccount() {
    // The shell's requests go out before the window closes; with no shell, only the close happens.
    if (shell_) login_answer::requestNewAccountData(*shell_);
    LoginWindow::close(*this, shell_);
}

// Tall screens move the form 60 points down.
double LoginFormViewController::tallOffset() { return Screen::main().isTall() ? 60 : 0; }

std::shared_ptr<LoginFormViewController> LoginFormViewController::self() {
    return std::static_pointer_cast<LoginFormViewController>(shared_from_this());
}

void LoginFormViewController::buildBackground() {
    const bool tall = Screen::main().isTall();
    const Rect screen = Screen::main().bounds();
    view()->setBackgroundColor(Color::clearColor());
    scrollView_ = view()->makeSubview<ScrollView>(screen);
    scrollView_->setObjectName("login.scroll");
    scrollView_->setContentSize(screen.size);
    auto* background = scrollView_->makeSubview<ImageView>(
        Image::named(tall ? "RLBackground-os5.png" : "RLBackground.png"));
    // The background image starts 20 points above the scroll view's top.
    background->setFrame({0, -20, screen.width(), screen.height()});
    auto* logo = scrollView_->makeSubview<ImageView>(Image::named("reg_logo.png"));
    logo->setVisible(false);
}

void LoginFormViewController::installTapRecognizer(View* area) {
    // Taps on cells and buttons reach them: only the background and the button area listen.
    for (View* listener : {scrollView_->contentView(), area}) {
        if (!listener) continue;
        listener->addGestureRecognizer(std::make_unique<TapGestureRecognizer>(
            [this](GestureRecognizer& tap) {
                // Only a completed tap hides the keyboard.
                if (tap.state() == GestureRecognizer::State::Recognized) viewTapped();
            }));
    }
}

void LoginFormViewController::hideKeyboard() {
    if (isViewLoaded()) Responder::endEditing(view(), true);
}

void LoginFormViewController::viewTapped() { hideKeyboard(); }

bool LoginFormViewController::textFieldShouldReturn(TextField& field) {
    field.resignFirstResponder();
    return true;
}

Button* LoginFormViewController::makeButton(View* parent, const Rect& frame, const std::string& title,
                                            const std::string& normalImage, const std::string& pressedImage,
                                            const char* objectName) {
    auto* button = parent->makeSubview<Button>(frame);
    button->setObjectName(objectName);
    if (!title.empty()) {
        button->setTitle(title);
        button->setTitleColor(Color::whiteColor());
    }
    button->setBackgroundImage(Image::named(normalImage));
    button->setBackgroundImage(Image::named(pressedImage), StateHighlighted);
    return button;
}

TextField* LoginFormViewController::makeField(const Rect& frame, const char* objectName) {
    // Added hidden to scrollView_, so the field exists before the table asks for cells.
    // placeInCell later moves it into a cell and shows it.
    auto* field = new TextField(frame);
    field->setObjectName(objectName);
    field->setFont(Font::systemFontOfSize(16));
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field->setContentVerticalAlignment(ContentVerticalAlignment::Center);
    field->setAutocapitalizationType(TextAutocapitalizationType::None);
    field->setAutocorrectionType(TextAutocorrectionType::No);
    // The controller is the field's own delegate, so Return resigns the field.
    field->setDelegate(std::static_pointer_cast<TextFieldDelegate>(self()));
    // Owned from the start and hidden until a cell shows it.
    field->setVisible(false);
    scrollView_->addSubview(field);
    return field;
}

void LoginFormViewController::placeInCell(View* cell, View* field) {
    // A null field leaves the cell empty.
    if (!field) return;
    cell->addSubview(field);
    field->setVisible(true);
}

void LoginFormViewController::sendRequest(int requestType, const platform::Value& info) {
    // The previous request controller is destroyed before the new one is made, so at most one
    // request controller exists at a time.
    request_.reset();
    request_ = std::make_unique<NetPhoneServerController>();
    request_->setDelegate(this);
    request_->requestHttpServerType(NetPhoneHttpTypeGet, requestType, info);
}

void LoginFormViewController::recordEvent(const std::string& eventId) {
    // Each event reaches the shared analytics kit by its id alone.
    platform::AnalyticsKit::shared().event(eventId);
}
