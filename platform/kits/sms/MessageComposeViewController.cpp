/*
 * Builds the SMS composer as a navigation stack holding one Form screen with a recipient field and
 * a body view. Until the form's view loads, recipients and body live in the Form's plain fields;
 * afterwards the setters also write into the widgets and the getters read back what was typed.
 * send and cancel hand the current recipients and body to SmsOutbox, then finish reports the
 * result to the weakly held delegate, at most once per composer.
 */
#include "platform/kits/sms/MessageComposeViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <sstream>

using namespace platform::ui;

namespace platform {

namespace {

// Recipients are shown and typed as one line, separated by commas.
std::string joinRecipients(const std::vector<std::string>& recipients) {
    // Example: {"10086","123"} gives "10086, 123"; an empty list gives "".
    std::string line;
    for (const std::string& r : recipients) {
        if (!line.empty()) line += ", ";
        line += r;
    }
    return line;
}

std::vector<std::string> splitRecipients(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string part;
    // Example: " 10086 , ,123" gives {"10086","123"}: each part is trimmed of spaces (not tabs),
    // and parts that are all spaces are dropped.
    while (std::getline(in, part, ',')) {
        const auto first = part.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        out.push_back(part.substr(first, part.find_last_not_of(' ') - first + 1));
    }
    return out;
}

}  // namespace

class MessageComposeViewController::Form : public ViewController {
public:
    // The widgets start from the recipients and body the setters stored before the view was built.
    void viewDidLoad() override {
        view()->setBackgroundColor(Color::whiteColor());
        auto* to = view()->makeSubview<Label>(Rect{10, 10, 60, 30}, "收件人:");
        to->setFont(Font::systemFontOfSize(15));
        to->setTextColor(Color::grayColor());
        recipientField = view()->makeSubview<TextField>(Rect{70, 10, 240, 30});
        recipientField->setObjectName("sms.recipients");
        recipientField->setFont(Font::systemFontOfSize(15));
        recipientField->setKeyboardType(KeyboardType::PhonePad);
        recipientField->setText(joinRecipients(recipients));
        auto* line = view()->makeSubview<View>(Rect{0, 48, 320, 1});
        line->setBackgroundColor(Color::rgb(194, 194, 194));
        bodyView = view()->makeSubview<TextView>(Rect{10, 56, 300, 180});
        bodyView->setObjectName("sms.body");
        bodyView->setFont(Font::systemFontOfSize(15));
        bodyView->setText(body);
    }

    // What the form shows when its view is built.
    std::vector<std::string> recipients;
    std::string body;
    TextField* recipientField = nullptr;
    TextView* bodyView = nullptr;
};

bool MessageComposeViewController::canSendText() { return SmsOutbox::shared().canSendText(); }

// Cancel sits on the left and send on the right; both go through the finished_ guard below.
MessageComposeViewController::MessageComposeViewController() : form_(std::make_shared<Form>()) {
    form_->setTitle(kTitle);
    form_->navigationItem().setLeftBarButtonItem(
        std::make_shared<BarButtonItem>(kCancelTitle, BarButtonItemStyle::Bordered, [this] { cancel(); }));
    form_->navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>(kSendTitle, BarButtonItemStyle::Done, [this] { send(); }));
    setViewControllers({form_}, false);
}

MessageComposeViewController::~MessageComposeViewController() = default;

void MessageComposeViewController::setRecipients(std::vector<std::string> recipients) {
    form_->recipients = std::move(recipients);
    if (form_->recipientField) form_->recipientField->setText(joinRecipients(form_->recipients));
}

std::vector<std::string> MessageComposeViewController::recipients() const {
    // Before the view loads the field is null, so the list is returned exactly as set.
    return form_->recipientField ? splitRecipients(form_->recipientField->text()) : form_->recipients;
}

void MessageComposeViewController::setBody(std::string body) {
    form_->body = std::move(body);
    if (form_->bodyView) form_->bodyView->setText(form_->body);
}

std::string MessageComposeViewController::body() const {
    return form_->bodyView ? form_->bodyView->text() : form_->body;
}

void MessageComposeViewController::send() {
    // finished_ stops a second tap, or a later cancel, from recording another message.
    if (finished_) return;
    finish(SmsOutbox::shared().send(recipients(), body()));
}

void MessageComposeViewController::cancel() {
    if (finished_) return;
    SmsOutbox::shared().recordCancelled(recipients(), body());
    finish(MessageComposeResult::Cancelled);
}

void MessageComposeViewController::finish(MessageComposeResult result) {
    finished_ = true;
    // Held until this method returns, so *this stays alive while the delegate runs.
    auto keep = shared_from_this();  // the delegate's dismissal releases the composer
    // With the delegate gone, the result is still recorded in SmsOutbox but nobody is told;
    // finished_ still blocks the buttons.
    if (auto delegate = delegate_.lock()) delegate->messageComposeViewControllerDidFinish(*this, result);
}

}  // namespace platform
