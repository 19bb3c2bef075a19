#include "app/PlaceholderViewController.h"

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

PlaceholderViewController::PlaceholderViewController(std::string screenName) : name_(std::move(screenName)) {
    setTitle(name_);
}

void PlaceholderViewController::loadView() {
    auto* view = new View(Screen::main().applicationFrame());
    view->setBackgroundColor(Color::rgb(237, 237, 237));
    view->setObjectName(QString::fromStdString("placeholder." + name_));
    setView(view);

    auto* label = view->makeSubview<Label>(Rect{10, 150, 300, 60});
    label->setText(name_);
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font::boldSystemFontOfSize(17));
    label->setTextColor(Color::rgb(58, 58, 58));
    label->setBackgroundColor(Color::clearColor());
    label->setNumberOfLines(2);
}
