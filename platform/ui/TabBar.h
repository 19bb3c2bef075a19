#pragma once
// The bar at the bottom of a tab bar controller, 49 points high: one button per item, equally
// wide, left to right; tapping one selects it and tells the selection handler.
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <functional>
#include <vector>

namespace platform::ui {

class TabBarButton;
class TabBarItem;

class TabBar : public View {
public:
    static constexpr double kHeight = 49;

    explicit TabBar(const Rect& frame = {});

    // One button per item; the items are read now and again in updateItem.
    void setItems(const std::vector<const TabBarItem*>& items);
    void updateItem(int index, const TabBarItem& item);
    int count() const { return static_cast<int>(buttons_.size()); }
    TabBarButton* buttonAt(int index) const;

    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    // Called with the index of a tapped button.
    void setSelectionHandler(std::function<void(int)> handler) { onSelect_ = std::move(handler); }

    // Drawn stretched over the bar instead of the dark gradient.
    void setBackgroundImage(const Image& image);

    void setFrame(const Rect& frame) override;

protected:
    void drawContent(QPainter& painter) override;

private:
    void layoutButtons();

    std::vector<TabBarButton*> buttons_;  // subviews
    int selected_ = -1;
    std::function<void(int)> onSelect_;
    Image background_;
};

}  // namespace platform::ui
