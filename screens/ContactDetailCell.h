#pragma once
// One phone number of a contact or of a call record: its label, the number, where the number
// belongs and a call icon that shows whether a call can go out now (network type 0: greyed).
// While a finger is on the row the icon turns pressed and the texts white. Used by the contact
// detail screen and the call-log detail.
#include "platform/ui/TableViewCell.h"

#include <string>

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

class ContactDetailCell : public platform::ui::TableViewCell {
public:
    enum Tag { kTagCallIcon = 2222, kTagNumber = 2223, kTagPhoneType = 2224, kTagLocation = 2225 };

    explicit ContactDetailCell(const std::string& reuseIdentifier);

    void setPhoneType(const std::string& phoneType, const std::string& phoneNumber, const std::string& phoneAttr);
    int netType() const { return netType_; }
    // Picks the call icon: 0 no network, 1 Wi-Fi and 2 cellular can call.
    void setNetType(int netType);

    platform::ui::Label* phoneTypeLabel() const { return phoneType_; }
    platform::ui::Label* numberLabel() const { return number_; }
    platform::ui::Label* locationLabel() const { return location_; }
    platform::ui::ImageView* callIcon() const { return callIcon_; }

protected:
    bool touchesBegan(platform::ui::Point point) override;
    void touchesMoved(platform::ui::Point point) override;
    void touchesEnded(platform::ui::Point point) override;
    void touchesCancelled() override;

private:
    void showPressed(bool pressed);

    platform::ui::Label* phoneType_ = nullptr;
    platform::ui::Label* number_ = nullptr;
    platform::ui::Label* location_ = nullptr;
    platform::ui::ImageView* callIcon_ = nullptr;
    int netType_ = 0;
};
