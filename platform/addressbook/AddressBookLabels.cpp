/*
 * Maps the fixed label constants to display text in the process-wide language and returns any
 * other label unchanged. The language is stored in an atomic, so setLanguage and language can be
 * called from different threads.
 */
#include "platform/addressbook/AddressBookLabels.h"

#include <atomic>

namespace platform {
namespace {

struct LabelText {
    std::string_view label;
    std::string_view chinese;
    std::string_view english;
};

constexpr LabelText kLabelTexts[] = {
    {AddressBookLabels::kMobile, "移动电话", "mobile"},
    {AddressBookLabels::kIPhone, "iPhone", "iPhone"},
    {AddressBookLabels::kHome, "住宅", "home"},
    {AddressBookLabels::kWork, "工作", "work"},
    {AddressBookLabels::kMain, "主要", "main"},
    {AddressBookLabels::kHomeFax, "住宅传真", "home fax"},
    {AddressBookLabels::kWorkFax, "工作传真", "work fax"},
    {AddressBookLabels::kPager, "传呼", "pager"},
    {AddressBookLabels::kOther, "其他", "other"},
};

std::atomic<AddressBookLabels::Language> currentLanguage{AddressBookLabels::Language::Chinese};

} // namespace

// A linear search over the nine entries. Text matching no constant, such as a label the user
// typed, is returned as given.
std::string AddressBookLabels::copyLocalizedLabel(std::string_view label) {
    for (const auto& text : kLabelTexts)
        if (text.label == label)
            return std::string(language() == Language::Chinese ? text.chinese : text.english);
    return std::string(label);
}

void AddressBookLabels::setLanguage(Language language) { currentLanguage.store(language); }

AddressBookLabels::Language AddressBookLabels::language() { return currentLanguage.load(); }

} // namespace platform
