#pragma once
// A row of the contacts list and of its search results: the head image and the name, and for
// a user of the service a call button that calls them at once, or through a sheet when several
// of their numbers qualify. In this system nobody is such a user, so the call buttons stay
// hidden.
//
// The row keeps the person it shows (a shared record, so a store rebuild under an open list
// cannot free it) and its record id; it reaches the list weakly.
#include "platform/addressbook/AddressBookRecords.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {
class Button;
class ImageView;
class Label;
}  // namespace platform::ui

class AddresslistViewController;

class AddressListTableViewCell : public platform::ui::TableViewCell {
public:
    enum Tag { kTagName = 1, kTagSign = 2, kTagOffline = 3, kTagHead = 4, kTagTeskCall = 5 };
    static constexpr int kCallSheetTag = 16;

    AddressListTableViewCell(platform::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    ~AddressListTableViewCell() override;

    void customTableViewCell(const std::string& name, const std::string& sign, int teskUserStatus, int netType,
                             const std::shared_ptr<AddresslistViewController>& controller,
                             const std::string& personID);

    void setThePerson(std::shared_ptr<platform::Person> person) { thePerson_ = std::move(person); }
    const std::shared_ptr<platform::Person>& thePerson() const { return thePerson_; }
    void setRecordID(int recordID) { recordID_ = recordID; }
    int recordID() const { return recordID_; }

    // Shows the cached picture of the row's person, or the default head.
    void showHeadImage();
    // The action of both call buttons.
    void call();

    platform::ui::Button* callUB() const { return m_callUB; }

private:
    class CallSheet;

    platform::ui::Button* m_callUB = nullptr;
    platform::ui::Label* nameLabel_ = nullptr;
    platform::ui::Label* signLabel_ = nullptr;
    platform::ui::ImageView* headImage_ = nullptr;
    platform::ui::Button* teskCall_ = nullptr;
    std::shared_ptr<platform::Person> thePerson_;
    int recordID_ = -9999;
    std::string personID_;
    std::weak_ptr<AddresslistViewController> m_pAddresslistViewController;
    std::shared_ptr<CallSheet> callSheet_;
};
