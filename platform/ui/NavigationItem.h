#pragma once
// What a controller shows in the navigation bar while it is on top: its title (or a title
// view), left and right buttons, and the back button's title for the controller above it.
#include "platform/ui/BarButtonItem.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

class NavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; changed(); }
    View* titleView() const { return titleView_; }
    void setTitleView(View* view) { titleView_ = view; changed(); }
    BarButtonItem* leftBarButtonItem() const { return left_.get(); }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { left_ = std::move(item); changed(); }
    BarButtonItem* rightBarButtonItem() const { return right_.get(); }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) { right_ = std::move(item); changed(); }
    const std::string& backTitle() const { return backTitle_; }
    void setBackTitle(const std::string& title) { backTitle_ = title; changed(); }
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool hides) { hidesBack_ = hides; changed(); }

    // The bar showing this item redraws when it changes.
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

private:
    void changed() {
        if (onChange_) onChange_();
    }
    std::string title_;
    View* titleView_ = nullptr;
    std::shared_ptr<BarButtonItem> left_;
    std::shared_ptr<BarButtonItem> right_;
    std::string backTitle_;
    bool hidesBack_ = false;
    std::function<void()> onChange_;
};

}  // namespace platform::ui
