#pragma once
// The "拨打电话 <name>" sheet of the dial tab's rows: one button "<label>  <number>" per phone
// number of a person, then "取消". The numbers offered are kept, so the choice calls the
// number at the chosen button's index whatever the label holds (two blanks included).
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {
class View;
}

class PhoneNumberActionSheet {
public:
    using Entry = std::pair<std::string, std::string>;  // label, number

    // Shows the sheet in `host` (nullptr: the screen); `chosen` hears the number picked, and
    // nothing when the sheet is cancelled.
    static void show(const std::string& name, const std::vector<Entry>& entries, int tag, platform::ui::View* host,
                     std::function<void(const std::string& number)> chosen);
    static std::string titleFor(const std::string& name) { return "拨打电话 " + name; }
};
