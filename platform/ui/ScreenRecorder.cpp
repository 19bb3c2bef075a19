#include "platform/ui/ScreenRecorder.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cxxabi.h>
#include <fstream>
#include <memory>
#include <system_error>

namespace platform::ui {

namespace {

// "platform::ui::Window" -> "Window", for file names.
std::string shortTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (const auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    std::string safe;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        safe += plain ? c : '_';
    }
    return safe;
}

// The controller a person looks at: through modal screens, navigation stacks and tabs.
ViewController* frontOf(ViewController* controller) {
    for (int depth = 0; controller && depth < 32; ++depth) {
        if (ViewController* presented = controller->presentedViewController()) {
            controller = presented;
        } else if (auto* nav = dynamic_cast<NavigationController*>(controller); nav && nav->topViewController()) {
            controller = nav->topViewController();
        } else if (auto* tabs = dynamic_cast<TabBarController*>(controller); tabs && tabs->selectedViewController()) {
            controller = tabs->selectedViewController();
        } else {
            break;
        }
    }
    return controller;
}

// The text a person reads on a view: a label's text, a button's title, a field's text.
std::string visibleText(QWidget* widget) {
    if (auto* label = dynamic_cast<Label*>(widget)) return label->text();
    if (auto* button = dynamic_cast<Button*>(widget)) return button->currentTitle();
    // A password field shows dots, and its secret stays out of the file.
    if (auto* field = dynamic_cast<TextField*>(widget)) return field->secureTextEntry() ? std::string() : field->text();
    return {};
}

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    }
    return text;
}

}  // namespace

ScreenRecorder::ScreenRecorder(std::filesystem::path folder, double quietSeconds)
    : folder_(std::move(folder)), quiet_(std::chrono::milliseconds(static_cast<long long>(quietSeconds * 1000))) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) error_ = "cannot make " + folder_.string() + ": " + ec.message();
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    changed();  // the screen as it is at the start
}

ScreenRecorder::~ScreenRecorder() {
    if (timer_) timer_->invalidate();
}

std::string ScreenRecorder::describeFront() {
    const auto windows = Application::shared().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window* window = *it;
        if (window->hidden()) continue;
        std::string name = shortTypeName(typeid(*window));
        if (ViewController* front = frontOf(window->rootViewController())) name += "_" + shortTypeName(typeid(*front));
        return name;
    }
    return "empty";
}

bool ScreenRecorder::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::Show:
    case QEvent::Hide:
    // A tap or a key changes what a view shows without adding or hiding one (a digit on the
    // pad's number): the screen is looked at again once it settles.
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    // The wheel scrolls a list: what is visible moves without a view added or hidden.
    case QEvent::Wheel: {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget& screen = Application::shared().screenWidget();
        if (widget && (widget == &screen || screen.isAncestorOf(widget))) changed();
        break;
    }
    default: break;
    }
    return false;
}

void ScreenRecorder::changed() {
    if (timer_) timer_->invalidate();
    timer_ = RunLoop::main().schedule(quiet_, [this] { settle(); });
}

void ScreenRecorder::settle() {
    timer_.reset();
    // A screen sliding in is not there yet: wait until it has arrived.
    if (Animator::shared().running()) {
        changed();
        return;
    }
    capture();
}

std::optional<std::filesystem::path> ScreenRecorder::capture() {
    const QImage image = Application::shared().grabScreen().toImage();
    if (image == last_) return std::nullopt;
    char counter[16];
    std::snprintf(counter, sizeof counter, "%04d", ++counter_);
    const std::filesystem::path file = folder_ / (std::string(counter) + "_" + describeFront() + ".png");
    if (!image.save(QString::fromStdString(file.string()), "PNG")) {
        error_ = "cannot write " + file.string();
        --counter_;
        return std::nullopt;
    }
    last_ = image;
    written_.push_back(file);
    writeViews(std::filesystem::path(file).replace_extension(".txt"));
    return file;
}

void ScreenRecorder::writeViews(const std::filesystem::path& file) {
    // Whoever follows the screen reads the newest list while the program runs: it appears
    // whole, under its name, or not at all (a half-written list would say a view has gone).
    std::filesystem::path partial = file;
    partial += ".part";
    {
        std::ofstream views(partial);
        views << describeVisibleViews();
        if (!views.flush()) {
            error_ = "cannot write " + partial.string();
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, file, ec);
    if (ec) error_ = "cannot write " + file.string() + ": " + ec.message();
}

std::string ScreenRecorder::describeVisibleViews() {
    QWidget& screen = Application::shared().screenWidget();
    std::string lines;
    for (QWidget* widget : screen.findChildren<QWidget*>()) {
        const QRegion visible = widget->visibleRegion();
        if (!widget->isVisible() || visible.isEmpty()) continue;
        const std::string name = widget->objectName().toStdString();
        const std::string text = oneLine(visibleText(widget));
        if (name.empty() && text.empty()) continue;
        // The part a person can see (and tap), not what a scroll view or a parent cuts off.
        const QRect shown = visible.boundingRect();
        const QRect frame(widget->mapTo(&screen, shown.topLeft()), shown.size());
        lines += std::to_string(frame.x()) + " " + std::to_string(frame.y()) + " " + std::to_string(frame.width()) +
                 " " + std::to_string(frame.height()) + "\t" + oneLine(name) + "\t" + text + "\n";
    }
    return lines;
}

}  // namespace platform::ui
