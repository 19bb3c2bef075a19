#pragma once
// Screens the login and registration screens open that later parts of the account and More
// folders build: the service terms and password recovery. Until a screen's own folder fills
// its maker, the opener shows nothing for it.
#include <functional>
#include <memory>

namespace platform::ui {
class ViewController;
}

class AccountScreenFactory {
public:
    // The service terms page, with its own navigation bar when asked.
    using ServiceTermsMaker = std::function<std::shared_ptr<platform::ui::ViewController>(bool customNavigation)>;
    // Password recovery (`initWithNeedChoseCountryCode:`), with its own navigation bar when asked.
    using FindPasswordMaker =
        std::function<std::shared_ptr<platform::ui::ViewController>(bool chooseCountry, bool customNavigation)>;

    static void setServiceTermsMaker(ServiceTermsMaker maker);
    static void setFindPasswordMaker(FindPasswordMaker maker);
    // nullptr when no maker is in place.
    static std::shared_ptr<platform::ui::ViewController> makeServiceTerms(bool customNavigation);
    static std::shared_ptr<platform::ui::ViewController> makeFindPassword(bool chooseCountry,
                                                                         bool customNavigation);

    AccountScreenFactory() = delete;
};
