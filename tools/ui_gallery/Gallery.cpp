/*
 * Shows one registered page at a time in a window made on first use, and writes every page to PNG
 * by showing each in turn and grabbing the screen. show() drops the previous root view, builds a
 * fresh one the size of the application frame, adds the title bar and passes the area below it to
 * the page's builder. writeAll() depends on show() and on draining the main loop before each grab.
 */
#include "tools/ui_gallery/Gallery.h"

#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainLoopBridge.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tools/ui_gallery/GalleryLayout.h"

#include <QPixmap>

namespace gallery {

using namespace platform::ui;

namespace {

// The bar over every page, so each PNG says what it shows.
void addTitleBar(View& page, const std::string& title) {
    auto* bar = page.makeSubview<View>(Rect{0, 0, page.frame().width(), kTitleBarHeight});
    bar->setBackgroundColor(Color::rgb(109, 132, 162));
    auto* edge = bar->makeSubview<View>(Rect{0, kTitleBarHeight - 1, page.frame().width(), 1});
    edge->setBackgroundColor(Color::rgb(45, 62, 83));
    // Inset 8 on each side, hence width - 16; a title too wide for that shrinks, but not below
    // size 12.
    auto* label = bar->makeSubview<Label>(Rect{8, 0, page.frame().width() - 16, kTitleBarHeight}, title);
    label->setFont(Font::boldSystemFontOfSize(18));
    label->setTextColor(Color::whiteColor());
    label->setShadow(Color::rgb(0, 0, 0, 0.45), Point{0, -1});
    label->setTextAlignment(TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(12);
}

}  // namespace

Gallery::Gallery(std::vector<GalleryPage> pages) : pages_(std::move(pages)) {}

View* Gallery::shownPage() const { return shown_.data(); }

std::optional<std::size_t> Gallery::find(const std::string& name) const {
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        // Pages come sorted by group, so a group name finds that group's first page.
        if (pages_[i].name() == name || pages_[i].group == name) return i;
    }
    return std::nullopt;
}

Window& Gallery::window() {
    // window_ is a QPointer, so a window destroyed elsewhere is made afresh here.
    if (!window_) {
        window_ = new Window();  // the application's screen takes it
        window_->setBackgroundColor(Color::blackColor());
        window_->makeKeyAndVisible();
    }
    return *window_;
}

void Gallery::show(std::ptrdiff_t index) {
    if (pages_.empty()) return;
    const auto count = static_cast<std::ptrdiff_t>(pages_.size());
    // Wraps both ways: with 5 pages, index -1 gives (-1 % 5 + 5) % 5 = 4, and index 5 gives 0.
    current_ = static_cast<std::size_t>(((index % count) + count) % count);
    const GalleryPage& page = pages_[current_];

    if (shown_) (void)shown_->removeFromSuperview();  // released on the run loop
    View& root = *window().makeSubview<View>(Screen::main().applicationFrame());
    root.setObjectName(QString::fromStdString(page.name()));
    root.setBackgroundColor(pageBackground());
    root.setClipsToBounds(true);
    shown_ = &root;

    addTitleBar(root, page.group + " · " + page.state);
    auto* content = root.makeSubview<View>(
        Rect{0, kTitleBarHeight, root.frame().width(), root.frame().height() - kTitleBarHeight});
    if (page.build) page.build(*content);
}

Gallery::WriteResult Gallery::writeAll(const std::filesystem::path& folder) {
    WriteResult result;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        result.error = "cannot create " + folder.string() + ": " + error.message();
        return result;
    }
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        show(static_cast<std::ptrdiff_t>(i));
        // Lets the main loop run the work show() left pending, so the grab sees the new page.
        MainLoopBridge::drain();
        const std::filesystem::path file = folder / (pages_[i].name() + ".png");
        // Stops at the first failed save; result.files keeps the files already written.
        if (!Application::shared().grabScreen().save(QString::fromStdString(file.string()), "PNG")) {
            result.error = "cannot write " + file.string();
            return result;
        }
        result.files.push_back(file);
    }
    return result;
}

}  // namespace gallery
