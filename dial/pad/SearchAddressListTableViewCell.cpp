/*
 * Fills one search row and places its call. The name and value labels get the record's texts with
 * the matched bytes in green. A name range is moved from the blank-free searched name onto the
 * name as the contact list writes it. A value range is lit where it stands, and an acronym hit
 * lights one pinyin letter per matched initial. Ranges count UTF-8 bytes until utf16Range converts
 * them for the labels, and call() reads the person again on each tap.
 */
#include "dial/pad/SearchAddressListTableViewCell.h"

#include "Common/AddressBookPerson.h"
#include "Common/ContactDataCollection.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "dial/pad/PhoneNumberActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/CustomFontLabel.h"
#include "platform/ui/Label.h"

#include <QString>
#include <cctype>
#include <memory>
#include <optional>
#include <vector>

using namespace platform::ui;

namespace {

// A byte range of a UTF-8 text as the UTF-16 range the labels count in.
TextRange utf16Range(const std::string& text, std::size_t location, std::size_t length) {
    // Decoding the byte prefix and taking its QString length gives UTF-16 units: in "张a" a range
    // at byte 3 of length 1 becomes {1, 1}, as the three-byte 张 is one unit.
    const int start = static_cast<int>(QString::fromUtf8(text.data(), static_cast<qsizetype>(location)).size());
    const int end = static_cast<int>(QString::fromUtf8(text.data(), static_cast<qsizetype>(location + length)).size());
    return {start, end - start};
}

// The text with the byte range in the highlight colour, when the range is not empty and fits.
AttributedString highlighted(const std::string& text, T9Range range) {
    AttributedString out(text);
    // Checked in size_t so location plus length cannot wrap; for "abc", {1, 2} fits (3 >= 3) while
    // {2, 2} leaves the text plain.
    if (range.length != 0 && text.size() >= std::size_t{range.location} + range.length) {
        out.setForegroundColor(SearchAddressListTableViewCell::highlightColor(),
                               utf16Range(text, range.location, range.length));
    }
    return out;
}

// The pinyin with one letter lit per matched initial of the acronym, each found (ignoring
// case) after the one before; the first initial not found ends it.
AttributedString acronymHighlighted(const T9ContactRecord& record) {
    const std::string& pinyin = record.strPinyinOfAcronym();
    const std::string& acronym = record.strValue();
    AttributedString out(pinyin);
    const T9Range range = record.rangeMatch();
    std::size_t from = 0;
    // Each matched initial is searched from just after the previously lit letter, case ignored:
    // acronym "ZS" with range {0, 2} over pinyin "ZhangSan" finds z at 0, then s from 1 at 5,
    // lighting Z and S.
    for (std::size_t i = range.location; i < std::size_t{range.location} + range.length && i < acronym.size(); ++i) {
        const int initial = std::tolower(static_cast<unsigned char>(acronym[i]));
        std::size_t found = std::string::npos;
        for (std::size_t p = from; p < pinyin.size(); ++p) {
            if (std::tolower(static_cast<unsigned char>(pinyin[p])) == initial) {
                found = p;
                break;
            }
        }
        if (found == std::string::npos) break;
        out.setForegroundColor(SearchAddressListTableViewCell::highlightColor(), utf16Range(pinyin, found, 1));
        from = found + 1;
    }
    return out;
}

// Where each byte of `searched` (a name without its blanks, perhaps cut short) stands in
// `shown`; nullopt when `shown` without its blanks does not begin with `searched`.
std::optional<std::vector<std::size_t>> positionsIn(const std::string& shown, const std::string& searched) {
    std::vector<std::size_t> positions;
    positions.reserve(searched.size());
    // Blanks in shown are skipped and every other byte must be the next searched byte; the walk
    // ends once searched is used up, so a cut-short name still fits: "Li Lei" gives [0, 1, 3, 4,
    // 5] for "LiLei" and [0, 1, 3] for "LiL".
    for (std::size_t i = 0; i < shown.size() && positions.size() < searched.size(); ++i) {
        if (shown[i] == ' ') continue;
        if (shown[i] != searched[positions.size()]) return std::nullopt;
        positions.push_back(i);
    }
    if (positions.size() != searched.size()) return std::nullopt;
    return positions;
}

std::shared_ptr<platform::Person> personWithRecordId(std::int32_t recordId) {
    const auto store = ContactDataCollection::share();
    const auto book = store ? store->addressBook() : nullptr;
    return book ? book->personWithId(recordId) : nullptr;
}

CustomFontLabel* searchAddressListTableViewCellMakeLabel(View& content, const Rect& frame, int tag, const Color& color) {
    auto* label = content.makeSubview<CustomFontLabel>(frame);
    label->setTag(tag);
    label->setTextColor(color);
    label->setBackgroundColor(Color::clearColor());
    label->setFont(Font::boldSystemFontOfSize(16));
    label->setTextAlignment(TextAlignment::Left);
    label->setNumberOfLines(1);
    label->setClipsToBounds(true);
    // Numbers are values to read here, not links to follow.
    label->setAutomaticallyDetectedLinkTypes(0);
    label->setUserInteractionEnabled(false);
    return label;
}

}  // namespace

SearchAddressListTableViewCell::SearchAddressListTableViewCell(TableViewCellStyle style,
                                                               const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    m_callUB_ = contentView()->makeSubview<Button>(Rect{260, 4, 32, 32});
    m_callUB_->setBackgroundImage(Image::named("contact_tail_common.png"));
    m_callUB_->addTarget(TouchUpInside, [this](Control&) { call(); });
    m_callUB_->setVisible(false);
    if (textLabel()) textLabel()->setBackgroundColor(Color::clearColor());
    nameLabel_ = searchAddressListTableViewCellMakeLabel(*contentView(), Rect{10, 3, 100, 32}, kNameTag, Color::blackColor());
    valueLabel_ = searchAddressListTableViewCellMakeLabel(*contentView(), Rect{110, 3, 160, 32}, kValueTag, Color::darkGrayColor());
    // The value label, added later, spans x 110 to 270 and overlaps the button at 260 to 292;
    // raising the button keeps it above the label there.
    contentView()->bringSubviewToFront(m_callUB_);
}

std::string SearchAddressListTableViewCell::shownName(const T9ContactRecord& record) {
    const auto person = personWithRecordId(record.abRecordID());
    // No person gives an empty name, which positionsIn rejects unless the searched name is empty
    // too, so the searched name is shown instead.
    if (!person) return {};
    const AddressBookPerson parts = AddressBookPerson::of(*person);
    return PublicFunc::getNameByContact(&parts).value_or("");
}

AttributedString SearchAddressListTableViewCell::nameText(const T9ContactRecord& record, const std::string& shown) {
    const std::string& searched = record.strName();
    // Only a name-group hit (group 1) has its range in strName; every other group lights nothing
    // in the name.
    const T9Range range = record.searchGroup() == 1 ? record.rangeMatch() : T9Range{};
    const auto positions = positionsIn(shown, searched);
    if (!positions) {
        if (CommonFunc::IsContainChinese(searched)) return AttributedString(searched);
        return highlighted(searched, range);
    }
    if (CommonFunc::IsContainChinese(shown)) return AttributedString(shown);
    if (range.length == 0 || searched.size() < std::size_t{range.location} + range.length) return AttributedString(shown);
    // The first and last matched bytes are mapped and everything between them is lit, blanks
    // included: "Li Lei" with searched "LiLei" and range {1, 2} gives from 1 and to positions[2] +
    // 1 = 4, lighting "i L".
    const std::size_t from = (*positions)[range.location];
    const std::size_t to = (*positions)[range.location + range.length - 1] + 1;
    return highlighted(shown, T9Range{static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from)});
}

AttributedString SearchAddressListTableViewCell::valueText(const T9ContactRecord& record) {
    const T9Range range = record.rangeMatch();
    // An empty range is forced to case 0 so no group lights anything; the name group (1) and
    // unknown groups also show the value plain.
    switch (range.length == 0 ? 0 : record.searchGroup()) {
        case 2:
        case 3: return highlighted(record.strValue(), range);
        case 4: return acronymHighlighted(record);
        default: return AttributedString(record.strValue());
    }
}

void SearchAddressListTableViewCell::customTableViewCellV3(const T9ContactRecord& record) {
    nameLabel_->setAttributedText(nameText(record, shownName(record)));
    valueLabel_->setAttributedText(valueText(record));
}

void SearchAddressListTableViewCell::call() {
    // The person is looked up on each tap, so numbers added or removed since the row was filled
    // are seen.
    const auto person = personWithRecordId(phoneNumber_);
    if (!person) return;
    const AddressBookPerson parts = AddressBookPerson::of(*person);
    const std::string name = PublicFunc::getNameByContact(&parts).value_or("");
    const auto phones = AddressBookPhoneEntry::listOf(*person);
    phoneCount_ = static_cast<std::int32_t>(phones.size());
    // The sheet's closure captures this copy rather than the cell, so a number chosen later never
    // reads the cell.
    CallHandler handler = callHandler_;
    if (phoneCount_ > 1) {
        PhoneNumberActionSheet::show(name, PublicFunc::getContactPhoneNumberList(&phones, false), kActionSheetTag,
                                     sheetHost_ ? sheetHost_() : nullptr, [handler](const std::string& number) {
                                         if (handler) handler(number, kCallType);
                                     });
    } else if (phoneCount_ == 1 && phones.front().number && handler) {
        handler(*phones.front().number, kCallType);
    }
}
