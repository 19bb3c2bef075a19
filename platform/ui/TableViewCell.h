#pragma once
// A table's row: a content view holding a text label, a detail label and an image view laid
// out by the cell's style, an accessory on the right (disclosure chevron, the blue detail
// button, a checkmark, or any view), the selected look (blue or grey gradient, labels turned
// white) and, in editing mode, the red delete control and the "删除" button. Screens add their
// own subviews to contentView() and may lay them out in layoutSubviews().
//
// Cells are made by the table's data source and owned by the table, which keeps cells that
// leave the screen for reuse under their reuse identifier (none: the cell is released).
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <string>

namespace platform::ui {

class Control;
class ImageView;
class Label;
class TableView;

enum class TableViewCellStyle {
    Default,   // image, text
    Value1,    // text on the left, detail right-aligned in blue-grey
    Value2,    // small blue caption right-aligned in a narrow column, detail after it
    Subtitle,  // text above a smaller grey detail
};

enum class TableViewCellAccessoryType {
    None,
    DisclosureIndicator,
    DetailDisclosureButton,
    Checkmark
};

enum class TableViewCellSelectionStyle { None, Blue, Gray };

enum class TableViewCellEditingStyle { None, Delete, Insert };

enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };

class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           std::string reuseIdentifier = {});
    ~TableViewCell() override;

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called when the table hands the cell out again from its reuse queue.
    virtual void prepareForReuse();

    View* contentView() const { return content_; }
    Label* textLabel() const { return textLabel_; }
    // None in the default style.
    Label* detailTextLabel() const { return detailLabel_; }
    ImageView* imageView() const { return imageView_; }

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // A view shown instead of the accessory type; the cell takes it (nullptr: none).
    View* accessoryView() const { return accessoryView_.data(); }
    void setAccessoryView(View* view);
    // Makes the accessory view (a switch, a badge) owned by the cell from the start.
    template <class T, class... Args>
    T* makeAccessoryView(Args&&... args) {
        T* view = View::makeSubview<T>(std::forward<Args>(args)...);
        setAccessoryView(view);
        return view;
    }

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    // Views behind the content: the normal one, and the one shown while selected (instead of
    // the gradient). The cell takes them (nullptr: none).
    View* backgroundView() const { return backgroundView_.data(); }
    void setBackgroundView(View* view);
    View* selectedBackgroundView() const { return selectedBackgroundView_.data(); }
    void setSelectedBackgroundView(View* view);
    // The cell's fill. Hides View's own: in a grouped table it colours the rounded shape.
    Color backgroundColor() const { return fill_; }
    void setBackgroundColor(const Color& color);

    bool isSelected() const { return selected_; }
    // Animated deselection fades the selected look out on the run loop's clock.
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated = false);
    bool showingDeleteConfirmation() const { return confirmingDelete_; }

    // Places the content view, the labels and the accessory; runs after every frame change
    // and after the data source fills the cell. Subclasses that override call the base first.
    virtual void layoutSubviews();
    void setFrame(const Rect& frame) override;
    std::string describe() const override;

    // Where the cell sits in a grouped section, which decides its rounded corners.
    enum class GroupPosition { None, Top, Middle, Bottom, Single };

protected:
    void drawContent(QPainter& painter) override;
    bool touchesBegan(Point point) override;
    void touchesMoved(Point point) override;
    void touchesEnded(Point point) override;
    void touchesCancelled() override;

private:
    friend class TableView;
    // The table's part: where the cell stands and how separators look.
    void attach(TableView* table, GroupPosition position, const Color& separatorColor,
                TableViewCellSeparatorStyle separatorStyle);
    void setEditingControlShown(bool shown);
    void setShowingDeleteConfirmation(bool showing, const std::string& title);
    void resetForQueue();
    bool showsSelectedLook() const;
    void applyHighlightToContent(bool highlighted);
    void updateAccessory();
    void stopFade();
    double layoutAccessory(double width, double height);
    void layoutLabels(double width, double height);

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    View* content_ = nullptr;
    Label* textLabel_ = nullptr;
    Label* detailLabel_ = nullptr;
    ImageView* imageView_ = nullptr;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    QPointer<View> accessoryView_;   // the screen's
    View* accessoryMark_ = nullptr;  // chevron or checkmark
    Control* detailButton_ = nullptr;
    Control* editingControl_ = nullptr;
    Control* deleteButton_ = nullptr;
    QPointer<View> backgroundView_;
    QPointer<View> selectedBackgroundView_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    Color fill_ = Color::whiteColor();
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool editingControlShown_ = false;
    bool confirmingDelete_ = false;
    double selectionOpacity_ = 1;  // below 1 while a deselection fades
    TimerHandle fadeTimer_;

    QPointer<TableView> table_;
    GroupPosition position_ = GroupPosition::None;
    Color separatorColor_ = Color::rgb(224, 224, 224);
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;

    Point touchStart_;
    bool tapping_ = false;
    bool swiped_ = false;
};

}  // namespace platform::ui
