#pragma once
// Paying a chosen goods entry with prepaid recharge cards (the mobile operators' and the
// service's own): the user types the card number and password (each field held to the length
// of the operator's cards; every choice of a card starts an empty form), each card goes to the server
// as a charge order, every accepted card counts its value toward the amount due, and the
// screen leaves when the amount is paid. The pay-type screen makes it once, hands it the
// selection before each push (setContentInfo) and pushes it.
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/ViewController.h"
#include "recharge/MoneyInfoNode.h"

#include <memory>
#include <string>
#include <vector>

struct RechargeCardKind;

class UnRechargeInputViewController : public platform::ui::ViewController,
                                      public platform::ui::TextFieldDelegate,
                                      public NetPhoneServerControllerDelegate {
public:
    static constexpr char kPaidNotification[] = "PAY_MONAY_SUCCESSED_RETURN";
    static constexpr int kTipsInfoTag = 2;
    // The card values the user can choose, the first at each appearance.
    static const std::vector<std::string>& cardValues();

    UnRechargeInputViewController();
    ~UnRechargeInputViewController() override;

    void setContentInfo(const MoneyInfoNode& selection);
    void RequestNetStart();
    void textFieldDidChange(platform::ui::TextField& field);

    const MoneyInfoNode& moneyInfoObject() const { return moneyInfoObject_; }
    const std::string& iStringMoney() const { return iStringMoney_; }
    int iIntRechargeMoney() const { return iIntRechargeMoney_; }
    int iIntRechargeMoneyCount() const { return iIntRechargeMoneyCount_; }
    platform::ui::TextField* iTextRechargeCardNo() const { return iTextRechargeCardNo_; }
    platform::ui::TextField* iTextRechargeCardPwd() const { return iTextRechargeCardPwd_; }
    platform::ui::Label* iTipsCardNo() const { return iTipsCardNo_; }
    platform::ui::Label* iTipsCardPwd() const { return iTipsCardPwd_; }
    platform::ui::Label* tipsInfo() const { return tipsInfo_; }
    platform::ui::Label* descriptLable() const { return descriptLable_; }
    platform::ui::SegmentedControl* cardValueControl() const { return cardValueControl_; }
    platform::ui::BarButtonItem* confirmItem() const { return confirmItem_.get(); }

    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    const RechargeCardKind* cardKind() const;
    bool isDirectRecharge() const { return moneyInfoObject_.goodTypesStr() == "2"; }
    void writeCaptions();
    void writeAmountLine();
    void updateConfirmButton();
    platform::ui::TextField* makeCardField(double y, const char* name);
    platform::ui::View* overlayHost();

    MoneyInfoNode moneyInfoObject_;
    platform::ui::ScrollView* scrollView_ = nullptr;
    platform::ui::TextField* iTextRechargeCardNo_ = nullptr;
    platform::ui::TextField* iTextRechargeCardPwd_ = nullptr;
    platform::ui::Label* iTipsCardNo_ = nullptr;
    platform::ui::Label* iTipsCardPwd_ = nullptr;
    platform::ui::Label* tipsInfo_ = nullptr;
    platform::ui::Label* descriptLable_ = nullptr;
    platform::ui::SegmentedControl* cardValueControl_ = nullptr;
    std::shared_ptr<platform::ui::BarButtonItem> confirmItem_;
    std::string iStringMoney_ = "100";
    int iIntRechargeMoney_ = 0;
    int iIntRechargeMoneyCount_ = 0;
    std::unique_ptr<NetPhoneServerController> netPhoneServerController_;
};
