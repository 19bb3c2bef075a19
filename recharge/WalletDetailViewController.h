#pragma once
// The detail page of one earn-credit item: head text, a large action button and a
// description; the kind decides the title, the button text and what the button does ("invite"
// opens the SMS invitation picker, "feedback" the feedback-for-reward form, "signin" and
// "recv_award" fetch a reward from the address the opener set). The opener sets the
// properties before the push. Releasing the page cancels its request in flight. The SMS
// picker's maker and the modal bar's look come from the opener; without a maker the button
// opens nothing, without a look the stack keeps its own.
#include "platform/foundation/Value.h"
#include "platform/net/HttpTask.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "recharge/ModalNavigationStyle.h"
#include "recharge/SmsInviteScreens.h"

#include <memory>
#include <string>

namespace platform {
struct HttpResult;
}

class WalletDetailViewController : public platform::ui::ViewController {
public:
    // The head label's height is the text's height in this font at 280 points, plus 35.
    static constexpr double kHeadMeasureFontSize = 17;
    static constexpr double kHeadFontSize = 18;

    WalletDetailViewController(SmsInviteScreens* smsInvite, ModalNavigationStyle* modalStyle);
    ~WalletDetailViewController() override;

    void setHeadString(const std::string& text) { headString_ = text; }
    void setTypeString(const std::string& kind) { typeString_ = kind; }
    void setMessageString(const std::string& text) { messageString_ = text; }
    void setUrlString(const std::string& url) { urlString_ = url; }
    const std::string& headString() const { return headString_; }
    const std::string& typeString() const { return typeString_; }
    const std::string& messageString() const { return messageString_; }
    const std::string& urlString() const { return urlString_; }

    platform::ui::ScrollView* contentView() const { return contentView_; }
    platform::ui::Label* headLabel() const { return headLabel_; }
    platform::ui::Button* actionButton() const { return button_; }
    platform::ui::Label* messageLabel() const { return messageLabel_; }
    bool requestInFlight() const { return connection_ != nullptr; }
    const platform::Value& replyDic() const { return replyDic_; }

    // The page title and the button text of a kind.
    static std::string titleForKind(const std::string& kind);
    static std::string buttonTitleForKind(const std::string& kind);

    void onBtnAction();
    void startSignRequest();
    void startGetAwardRequest();
    void releaseConnection();
    // A login step ended (4: wrong account or password; 0: logged in, the request resumes).
    void onLoginDidFinishLoading(int result);

protected:
    void viewDidLoad() override;

private:
    void openSmsPicker();
    void showRewardOverlay();
    void startRewardRequest();
    void connectionFinished(platform::HttpResult result);
    void showRequestFailed();
    platform::ui::View* overlayHost();

    SmsInviteScreens* smsInvite_;
    ModalNavigationStyle* modalStyle_;
    std::string headString_;
    std::string typeString_;
    std::string messageString_;
    std::string urlString_;
    platform::ui::ScrollView* contentView_ = nullptr;
    platform::ui::Label* headLabel_ = nullptr;
    platform::ui::Button* button_ = nullptr;
    platform::ui::Label* messageLabel_ = nullptr;
    std::unique_ptr<platform::HttpTask> connection_;
    std::string receivedData_;
    platform::Value replyDic_;
};
