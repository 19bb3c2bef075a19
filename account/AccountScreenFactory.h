#pragma once
// Screens the account screens open that other folders build: the service terms, password
// recovery and the web page screen (the balance screen's "资费说明"). The application fills
// the makers at start-up; until a maker is in place, the opener shows nothing for it.
#include <functional>
#include <memory>
#include <string>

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

    // The web page screen on an address with a title (`initWithURLString:SetTitle:`).
    using WebsiteMaker =
        std::function<std::shared_ptr<platform::ui::ViewController>(const std::string& url, const std::string& title)>;

    static void setServiceTermsMaker(ServiceTermsMaker maker);
    static void setWebsiteMaker(WebsiteMaker maker);
    static void setFindPasswordMaker(FindPasswordMaker maker);
    // nullptr when no maker is in place.
    static std::shared_ptr<platform::ui::ViewController> makeServiceTerms(bool customNavigation);
    static std::shared_ptr<platform::ui::ViewController> makeFindPassword(bool chooseCountry,
                                                                         bool customNavigation);
    static std::shared_ptr<platform::ui::ViewController> makeWebsite(const std::string& url, const std::string& title);

    AccountScreenFactory() = delete;
};
