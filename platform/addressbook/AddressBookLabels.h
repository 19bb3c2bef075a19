#pragma once
// Labels of phone numbers (and of e-mails and addresses): the fixed ones below, or any free
// text. A fixed label is shown in the address book's language through copyLocalizedLabel.
#include <string>
#include <string_view>

namespace platform {

class AddressBookLabels {
public:
    static constexpr char kMobile[] = "<Mobile>";
    static constexpr char kIPhone[] = "<iPhone>";
    static constexpr char kHome[] = "<Home>";
    static constexpr char kWork[] = "<Work>";
    static constexpr char kMain[] = "<Main>";
    static constexpr char kHomeFax[] = "<HomeFAX>";
    static constexpr char kWorkFax[] = "<WorkFAX>";
    static constexpr char kPager[] = "<Pager>";
    static constexpr char kOther[] = "<Other>";

    enum class Language { Chinese, English };

    // The text a person sees for the label: "移动电话", "住宅", ... in Chinese (the
    // default), "mobile", "home", ... in English; free text comes back as it is.
    static std::string copyLocalizedLabel(std::string_view label);
    // The address book's language for the whole process (tests of a non-Chinese device).
    static void setLanguage(Language language);
    static Language language();

    AddressBookLabels() = delete;
};

} // namespace platform
