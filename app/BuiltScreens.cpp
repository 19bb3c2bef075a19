#include "app/BuiltScreens.h"

#include "account/LoginWindow.h"
#include "app/AppAccountShell.h"
#include "app/AppScreens.h"

void installBuiltScreens() {
    static AppAccountShell accountShell;
    AccountShell::setShared(&accountShell);
    AppScreens::shared().openRegistrationWindow = [] { return LoginWindow::open(); };
}
