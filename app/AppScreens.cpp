#include "app/AppScreens.h"

#include "app/PlaceholderViewController.h"

namespace {

AppScreens::Maker placeholder(const char* name) {
    return [name] { return std::make_shared<PlaceholderViewController>(name); };
}

AppScreens placeholders() {
    return AppScreens{placeholder("DialViewController"),
                      placeholder("CallListViewContoller"),
                      placeholder("AddresslistViewController"),
                      placeholder("RechargeMoneyListViewController"),
                      placeholder("MoreViewController"),
                      placeholder("RegisterViewController")};
}

}  // namespace

AppScreens& AppScreens::shared() {
    static AppScreens screens = placeholders();
    return screens;
}

void AppScreens::reset() { shared() = placeholders(); }
