/*
 * Holds one replaceable maker for each screen built elsewhere and builds screens through it. Each
 * maker is a function-local static, so it exists on first use whatever the static initialization
 * order. A maker set later replaces the earlier one.
 */
#include "account/AccountScreenFactory.h"

#include "platform/ui/ViewController.h"

namespace {
// Created empty on first call; every setter and builder for this screen goes through this one
// instance.
AccountScreenFactory::ServiceTermsMaker& serviceTerms() {
    static AccountScreenFactory::ServiceTermsMaker maker;
    return maker;
}
AccountScreenFactory::FindPasswordMaker& findPassword() {
    static AccountScreenFactory::FindPasswordMaker maker;
    return maker;
}
AccountScreenFactory::WebsiteMaker& website() {
    static AccountScreenFactory::WebsiteMaker maker;
    return maker;
}
}  // namespace

void AccountScreenFactory::setServiceTermsMaker(ServiceTermsMaker maker) { serviceTerms() = std::move(maker); }

void AccountScreenFactory::setFindPasswordMaker(FindPasswordMaker maker) { findPassword() = std::move(maker); }

std::shared_ptr<platform::ui::ViewController> AccountScreenFactory::makeServiceTerms(bool customNavigation) {
    // An empty maker yields nullptr, so callers must check the result. A set maker gets the
    // arguments unchanged.
    return serviceTerms() ? serviceTerms()(customNavigation) : nullptr;
}

std::shared_ptr<platform::ui::ViewController> AccountScreenFactory::makeFindPassword(bool chooseCountry,
                                                                                    bool customNavigation) {
    return findPassword() ? findPassword()(chooseCountry, customNavigation) : nullptr;
}

void AccountScreenFactory::setWebsiteMaker(WebsiteMaker maker) { website() = std::move(maker); }

std::shared_ptr<platform::ui::ViewController> AccountScreenFactory::makeWebsite(const std::string& url,
                                                                               const std::string& title) {
    return website() ? website()(url, title) : nullptr;
}
