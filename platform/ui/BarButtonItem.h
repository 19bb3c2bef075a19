#pragma once
// A button of a navigation bar: a title, an image, one of the system kinds, or a custom view,
// with its action.
#include "platform/ui/Image.h"

#include <functional>
#include <string>

namespace platform::ui {

class View;

enum class BarButtonSystemItem { None, Done, Cancel, Edit, Save, Add, Compose, Reply, Action, Refresh, Search, Trash };
enum class BarButtonItemStyle { Plain, Bordered, Done };

class BarButtonItem {
public:
    using Action = std::function<void()>;

    BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
        : title_(std::move(title)), style_(style), action_(std::move(action)) {}
    BarButtonItem(Image image, BarButtonItemStyle style, Action action)
        : image_(std::move(image)), style_(style), action_(std::move(action)) {}
    BarButtonItem(BarButtonSystemItem item, Action action);
    // A custom view (usually a Button) shown as it is; the bar takes it over.
    explicit BarButtonItem(View* customView) : customView_(customView) {}

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    const Image& image() const { return image_; }
    BarButtonItemStyle style() const { return style_; }
    BarButtonSystemItem systemItem() const { return system_; }
    View* customView() const { return customView_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    void trigger() const {
        if (action_ && enabled_) action_();
    }

private:
    std::string title_;
    Image image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Bordered;
    BarButtonSystemItem system_ = BarButtonSystemItem::None;
    View* customView_ = nullptr;
    Action action_;
    bool enabled_ = true;
};

}  // namespace platform::ui
