#pragma once
// A window: a screen-sized view at a level. Windows live in the application's screen, one
// above another by level (normal 0, call and overlay windows 50, the first-run guide 60) and,
// within a level, by the order they were made visible; a window above another covers it,
// for drawing and for touches. The screen owns its windows.
#include "platform/ui/View.h"

#include <memory>

namespace platform::ui {

class ViewController;

class Window : public View {
public:
    static constexpr double kLevelNormal = 0;
    static constexpr double kLevelCall = 50;
    static constexpr double kLevelGuide = 60;

    // A new window is hidden until made visible; the frame defaults to the whole screen.
    explicit Window(std::optional<Rect> frame = std::nullopt);
    ~Window() override;

    double windowLevel() const { return level_; }
    void setWindowLevel(double level);
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    void setVisible(bool visible) override;
    // Order among windows of one level: later means nearer the front.
    unsigned long stackOrder() const { return order_; }

    // The controller whose view fills the window (its view is added at once).
    void setRootViewController(std::shared_ptr<ViewController> controller);
    ViewController* rootViewController() const { return root_.get(); }

protected:
    void drawContent(QPainter& painter) override {}

private:
    friend class Application;
    double level_ = kLevelNormal;
    unsigned long order_ = 0;
    std::shared_ptr<ViewController> root_;
};

}  // namespace platform::ui
