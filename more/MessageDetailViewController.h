#pragma once
// One announcement ("消息详情"): its text on a light panel with the short time under it,
// scrollable when long. A text that asks for more invitations gets a "继续邀请" bar item.
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <string>

class MessageDetailViewController : public platform::ui::ViewController {
public:
    const std::string& messageDetail() const { return messageDetail_; }
    void setMessageDetail(const std::string& text) { messageDetail_ = text; }
    const std::string& time() const { return time_; }
    void setTime(const std::string& time) { time_ = time; }
    platform::ui::ScrollView* contentView() const { return contentView_; }

    // The "继续邀请" item's action: the invitation it names is made elsewhere.
    void getMoneyAction() {}

protected:
    void viewDidLoad() override;

private:
    std::string messageDetail_;
    std::string time_;
    platform::ui::ScrollView* contentView_ = nullptr;
};
