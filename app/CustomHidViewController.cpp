/*
 * Hides the tab bar as the screen is about to appear and shows it as the screen is about to go,
 * after the base handling; both steps are skipped without a delegate.
 */
#include "app/CustomHidViewController.h"

#include "app/DalmoClientAppDelegate.h"

void CustomHidViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->hideTabBarController();
}

void CustomHidViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->showTabBarController();
}
