#pragma once
// Owns a widget that has no parent widget (a controller's root view, a detached view): the
// widget is released on the run loop when the owner ends, unless a superview took it over
// meanwhile and ended it first.
#include <QPointer>
#include <QWidget>

namespace platform::ui {

template <class T>
class WidgetOwner {
public:
    WidgetOwner() = default;
    explicit WidgetOwner(T* widget) : widget_(widget) {}
    ~WidgetOwner() { release(); }
    WidgetOwner(const WidgetOwner&) = delete;
    WidgetOwner& operator=(const WidgetOwner&) = delete;
    WidgetOwner(WidgetOwner&& other) noexcept : widget_(other.widget_) { other.widget_ = nullptr; }
    WidgetOwner& operator=(WidgetOwner&& other) noexcept {
        if (this != &other) {
            release();
            widget_ = other.widget_;
            other.widget_ = nullptr;
        }
        return *this;
    }

    T* get() const { return widget_.data(); }
    T* operator->() const { return widget_.data(); }
    explicit operator bool() const { return !widget_.isNull(); }
    void reset(T* widget = nullptr) {
        release();
        widget_ = widget;
    }

private:
    void release() {
        if (QWidget* w = widget_.data()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        widget_ = nullptr;
    }
    QPointer<T> widget_;
};

}  // namespace platform::ui
