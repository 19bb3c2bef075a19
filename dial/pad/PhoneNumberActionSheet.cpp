#include "dial/pad/PhoneNumberActionSheet.h"

#include "platform/ui/ActionSheet.h"

#include <memory>

using namespace platform::ui;

namespace {

// The sheet holds its delegate weakly: the sheet's own life keeps this one (see show), so a
// sheet that goes without being dismissed (its window closed) takes its choice with it.
class NumberChoice : public ActionSheetDelegate {
public:
    NumberChoice(std::vector<std::string> numbers, std::function<void(const std::string&)> chosen)
        : numbers_(std::move(numbers)), chosen_(std::move(chosen)) {}

    void clickedButtonAtIndex(ActionSheet&, int buttonIndex) override {
        if (buttonIndex >= 0 && buttonIndex < static_cast<int>(numbers_.size()) && chosen_) chosen_(numbers_[buttonIndex]);
    }

private:
    std::vector<std::string> numbers_;
    std::function<void(const std::string&)> chosen_;
};

}  // namespace

void PhoneNumberActionSheet::show(const std::string& name, const std::vector<Entry>& entries, int tag, View* host,
                                  std::function<void(const std::string& number)> chosen) {
    std::vector<std::string> numbers;
    for (const auto& [label, number] : entries) numbers.push_back(number);
    auto choice = std::make_shared<NumberChoice>(numbers, std::move(chosen));
    auto* sheet = new ActionSheet(titleFor(name), choice, "", "");
    for (const auto& [label, number] : entries) sheet->addButtonWithTitle(label + "  " + number);
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle("取消"));
    sheet->setActionSheetStyle(ActionSheetStyle::Automatic);
    sheet->setTag(tag);
    // The connection, and the choice it holds, go when the sheet does.
    QObject::connect(sheet, &QObject::destroyed, [keep = choice] {});
    sheet->showInView(host);
}
