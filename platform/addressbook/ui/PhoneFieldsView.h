#pragma once
// The phone numbers of a person being edited, one row each: the label (a tap chooses another
// from the address book's fixed labels), the number field and a "删除" button, then an
// "添加电话" button that adds an empty mobile row. Shared by the person view in editing mode and
// the new-person screen. Rows are 44 points high; the view grows with them.
#include "platform/addressbook/AddressBookRecords.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class TextField;
}  // namespace platform::ui

namespace platform {

class PhoneFieldsView : public ui::View {
public:
    static constexpr double kRowHeight = 44;

    explicit PhoneFieldsView(const ui::Rect& frame);
    ~PhoneFieldsView() override;

    void setPhones(std::vector<LabeledValue<std::string>> phones);
    // The rows as typed, without the rows whose number is blank.
    std::vector<LabeledValue<std::string>> phones() const;
    // The height the rows and the add button take.
    double contentHeight() const;
    // Told after rows were added or removed (the view's height changed).
    void setHeightChanged(std::function<void()> changed) { heightChanged_ = std::move(changed); }

    // The row actions, as their buttons run them.
    void chooseLabel(int row);
    void removeRow(int row);
    void addRow();

private:
    class LabelSheet;
    struct Row {
        std::string label;
        ui::Button* labelButton = nullptr;
        ui::TextField* numberField = nullptr;
    };
    void keepTypedNumbers();
    void rebuild();
    void rebuildLater();

    std::vector<LabeledValue<std::string>> entries_;
    std::vector<Row> rows_;
    View* rowsView_ = nullptr;
    std::shared_ptr<LabelSheet> labelSheet_;
    std::function<void()> heightChanged_;
};

}  // namespace platform
