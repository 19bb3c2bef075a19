#pragma once
// The area-code screen ("设置区号"): one row with the default area code, which the call entry
// puts in front of fixed-line numbers dialled without one. At most 8 characters; empty means
// none. Pushed from the More menu, or hosted by CityCodeContactView while a call waits.
//
// The field takes digits only (what the number pad offers): typed or pasted letters are
// refused, since the code is dialled.
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

#include <memory>

class CityCodeViewControllerDelegate {
public:
    virtual ~CityCodeViewControllerDelegate() = default;
    virtual void saveAction() = 0;
};

class CityCodeSettingViewController : public platform::ui::ViewController,
                                      public platform::ui::TableViewDataSource,
                                      public platform::ui::TableViewDelegate,
                                      public platform::ui::TextFieldDelegate {
public:
    static constexpr int kMaxLength = 8;
    static constexpr int kTooLongAlertTag = 1;

    platform::ui::TextField* cityCodeField() const { return cityCodeField_.data(); }
    platform::ui::TableView* table() const { return table_; }
    bool isHiddenKeyBoard() const { return isHiddenKeyBoard_; }
    bool isCallIN() const { return isCallIN_; }
    void setIsCallIN(bool hosted) { isCallIN_ = hosted; }
    // Not owned; the hosting overlay.
    void setDelegate(CityCodeViewControllerDelegate* delegate) { delegate_ = delegate; }

    void OKToSave();

    int numberOfRowsInSection(platform::ui::TableView&, int section) override { return section == 0 ? 1 : 0; }
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    // No header of its own: the grouped style's spacing stands above the row.
    double heightForHeaderInSection(platform::ui::TableView&, int) override {
        return platform::ui::kTableViewAutomaticDimension;
    }
    // The explanation's two lines, at the phone's line spacing.
    static constexpr double kFooterHeight = 40;
    double heightForFooterInSection(platform::ui::TableView&, int section) override {
        return section == 0 ? kFooterHeight : 0;
    }
    platform::ui::View* viewForFooterInSection(platform::ui::TableView& tableView, int section) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;

    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    bool shouldChangeCharactersInRange(platform::ui::TextField& field, platform::ui::TextRange range,
                                       const std::string& replacement) override;

protected:
    void viewDidLoad() override;

private:
    platform::ui::View* overlayHost();

    platform::ui::TableView* table_ = nullptr;
    QPointer<platform::ui::TextField> cityCodeField_;
    bool isHiddenKeyBoard_ = false;
    bool isCallIN_ = false;
    CityCodeViewControllerDelegate* delegate_ = nullptr;
};
