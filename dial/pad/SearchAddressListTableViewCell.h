#pragma once
// One row of the dial tab's search result: the entry's name as the contact list shows it
// (tag 1) and the matched value (tag 2: the number, the pinyin, or the full pinyin of an
// acronym hit), with the matched characters in green. A name with Chinese characters is shown
// plain. The row's call button (hidden on the dial tab) calls the person's number, or offers
// the person's numbers.
#include "dial/t9/T9ContactRecord.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/TableViewCell.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform::ui {
class Button;
class CustomFontLabel;
}  // namespace platform::ui

class SearchAddressListTableViewCell : public platform::ui::TableViewCell {
public:
    static constexpr char kReuseIdentifier[] = "SearchCell";
    static constexpr int kNameTag = 1;
    static constexpr int kValueTag = 2;
    static constexpr int kActionSheetTag = 1;
    // The call button's calls go out with this type.
    static constexpr int kCallType = 1;
    static platform::ui::Color highlightColor() { return platform::ui::Color::rgb(51, 185, 3); }

    using CallHandler = std::function<void(const std::string& number, int callType)>;

    SearchAddressListTableViewCell(platform::ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    void customTableViewCellV3(const T9ContactRecord& record);
    // The address-book record id of the row's person (named so after its first use).
    std::int32_t phoneNumber() const { return phoneNumber_; }
    void setPhoneNumber(std::int32_t recordId) { phoneNumber_ = recordId; }
    std::int32_t phoneCount() const { return phoneCount_; }
    platform::ui::Button* callButton() const { return m_callUB_; }
    platform::ui::CustomFontLabel* nameLabel() const { return nameLabel_; }
    platform::ui::CustomFontLabel* valueLabel() const { return valueLabel_; }

    // Where the call button's calls go (the dial tab's startToConnect) and the view its
    // number sheet slides up in.
    void setCallHandler(CallHandler handler) { callHandler_ = std::move(handler); }
    void setSheetHost(std::function<platform::ui::View*()> host) { sheetHost_ = std::move(host); }
    void call();

    // The name the contact list shows for the record's person (PublicFunc::getNameByContact);
    // empty when the contact store has no such person.
    static std::string shownName(const T9ContactRecord& record);
    // The name or value with the matched bytes of the record highlighted (for the tests and
    // the cell alike). The search keeps a name without its blanks: the row shows it as `shown`
    // writes it, blanks and all, unless `shown` is another name (the person changed since the
    // search was built), when the searched name stands.
    static platform::ui::AttributedString nameText(const T9ContactRecord& record, const std::string& shown);
    static platform::ui::AttributedString valueText(const T9ContactRecord& record);

private:
    platform::ui::Button* m_callUB_ = nullptr;
    platform::ui::CustomFontLabel* nameLabel_ = nullptr;
    platform::ui::CustomFontLabel* valueLabel_ = nullptr;
    std::int32_t phoneNumber_ = 0;
    std::int32_t phoneCount_ = 0;
    CallHandler callHandler_;
    std::function<platform::ui::View*()> sheetHost_;
};
