/*
 * Wraps a fresh area-code screen, marked as hosted, in the overlay's own navigation stack so that
 * its save reaches saveAction here. Both ways of closing go through onBack, which acts only once.
 * On save, the delegate is told after the overlay has closed.
 */
#include "more/CityCodeContactView.h"

#include "more/MainWindowRestoring.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Window.h"

#include <QPointer>

using namespace platform::ui;

CityCodeContactView::CityCodeContactView(const Rect& frame, MainWindowRestoring& mainWindow)
    : View(frame), mainWindow_(mainWindow) {
    setObjectName("cityCode.overlay");
    setBackgroundColor(Color::white(237.0 / 255));
    cityCodeSettingsView_ = std::make_shared<CityCodeSettingViewController>();
    cityCodeSettingsView_->setDelegate(this);
    cityCodeSettingsView_->setIsCallIN(true);
    pUINavigationController_ = std::make_shared<NavigationController>(cityCodeSettingsView_);
    pUINavigationController_->setTintColor(Color::rgb(58, 58, 58));
    // The QPointer goes null if this view is destroyed, so a late tap on "取消" does nothing.
    QPointer<CityCodeContactView> self(this);
    pUbbiLeft_ = std::make_shared<BarButtonItem>("取消", BarButtonItemStyle::Plain, [self] {
        if (self) self->onBack();
    });
    cityCodeSettingsView_->navigationItem().setLeftBarButtonItem(pUbbiLeft_);
    View* stack = pUINavigationController_->view();
    stack->setFrame(bounds());
    addSubview(stack);
    pUINavigationController_->completeAppearance(true, false);
}

CityCodeContactView::~CityCodeContactView() = default;

void CityCodeContactView::saveAction() {
    onBack();
    if (delegate_) delegate_->saveBackAction();
}

void CityCodeContactView::onBack() {
    // Makes closing idempotent: a second tap, or a save after cancel, leaves both windows
    // untouched.
    if (closed_) return;
    closed_ = true;
    // Editing ends first so the keyboard is dismissed before its window hides.
    Responder::endEditing(cityCodeSettingsView_->view(), true);
    // Only a Window superview is hidden and released; deleteLater waits until control returns to
    // the event loop.
    if (auto* window = dynamic_cast<Window*>(superview())) {
        window->setVisible(false);
        window->deleteLater();
    }
    mainWindow_.restoreMainWindow();
}
