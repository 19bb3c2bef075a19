#pragma once
// The action sheet with icons that the sharing screens offer: a grid of icons with their
// titles, four to a row, over a cancel button. Its delegate gives the items (how many, and
// each one's title and icon) when the sheet is shown, and hears which icon was tapped; the
// sheet then slides away. The cancel button only takes the sheet away.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class IconActionSheet;

struct IconActionSheetItem {
    std::string title;
    Image icon;
};

class IconActionSheetDelegate {
public:
    virtual ~IconActionSheetDelegate() = default;
    virtual int numberOfItemsInIconActionSheet(IconActionSheet& sheet) = 0;
    virtual IconActionSheetItem iconActionSheetItemAtIndex(IconActionSheet& sheet, int index) = 0;
    virtual void iconActionSheetDidTapItemAtIndex(IconActionSheet& sheet, int index) {}
};

class IconActionSheet : public ActionSheet {
public:
    static constexpr int kColumns = 4;
    static constexpr double kIconSize = 57;

    explicit IconActionSheet(std::weak_ptr<IconActionSheetDelegate> delegate,
                             const std::string& title = {}, const std::string& cancelButtonTitle = "取消");

    // Asks the delegate for the items again and lays the grid out; showInView does this.
    void reloadItems();
    // The items as the delegate last gave them.
    const std::vector<IconActionSheetItem>& items() const { return items_; }

protected:
    void prepareBody() override { reloadItems(); }
    double layoutBody(double top, double width) override;

private:
    void itemTapped(int index);

    std::weak_ptr<IconActionSheetDelegate> iconDelegate_;
    std::vector<IconActionSheetItem> items_;
    std::vector<View*> cells_;
};

}  // namespace platform::ui
