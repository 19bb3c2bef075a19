#pragma once
// A picker: columns (components) of rows as on the phone's wheel, the chosen row of each in
// the middle band and its neighbours above and below. A tap on a row other than the chosen one
// chooses it and tells the delegate. Titles, widths and row heights come from the delegate,
// counts from the data source; both are held weakly (or plainly, for an owning view).
#include "platform/ui/DelegatePointer.h"
#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace platform::ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView& picker) = 0;
    virtual int numberOfRowsInComponent(PickerView& picker, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView& picker, int row, int component) { return {}; }
    virtual double widthForComponent(PickerView& picker, int component) { return 320; }
    virtual double rowHeightForComponent(PickerView& picker, int component) { return 40; }
    virtual void didSelectRow(PickerView& picker, int row, int component) {}
};

class PickerView : public View {
public:
    explicit PickerView(const Rect& frame = {});

    void setDataSource(DelegatePointer<PickerViewDataSource> dataSource);
    void setDelegate(DelegatePointer<PickerViewDelegate> delegate);
    void setShowsSelectionIndicator(bool shows);
    bool showsSelectionIndicator() const { return showsIndicator_; }

    int numberOfComponents() const;
    int numberOfRowsInComponent(int component) const;
    // -1 when the component has no rows.
    int selectedRowInComponent(int component) const;
    // Chooses a row (kept inside the rows there are) without telling the delegate.
    void selectRow(int row, int component, bool animated);
    void reloadAllComponents();

    // Where row `row` of a component is drawn now, in the picker's coordinates.
    Rect rectForRow(int row, int component) const;
    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;
    bool touchesBegan(Point point) override;
    void touchesEnded(Point point) override;

private:
    struct Column {
        double x = 0;
        double width = 0;
        double rowHeight = 40;
    };
    std::vector<Column> columns() const;
    std::string titleFor(int row, int component) const;

    DelegatePointer<PickerViewDataSource> dataSource_;
    DelegatePointer<PickerViewDelegate> delegate_;
    bool showsIndicator_ = false;
    mutable std::vector<int> selected_;
};

}  // namespace platform::ui
