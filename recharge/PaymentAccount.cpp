/*
 * Builds the payment account from the main bundle's client configuration dictionary, one text per
 * key, unless setOverride has stored an account, which current then returns unchanged until
 * setOverride is called with nothing.
 */
#include "recharge/PaymentAccount.h"

#include "platform/foundation/Bundle.h"

namespace {

std::optional<PaymentAccount>& overridden() {
    static std::optional<PaymentAccount> account;
    return account;
}

std::string fileText(const std::optional<platform::Value>& file, const char* key) {
    // No file, a non-dictionary file, a missing key or a non-text value all read as an empty
    // string.
    if (!file || !file->isDictionary() || !file->contains(key)) return {};
    return (*file)[key].isText() ? (*file)[key].asText() : std::string();
}

}  // namespace

PaymentAccount PaymentAccount::current() {
    if (overridden()) return *overridden();
    const auto file = platform::Bundle::main().dictionaryForResource("vasoClientConfigureFile");
    PaymentAccount account;
    account.partner = fileText(file, "kPayPartner");
    account.seller = fileText(file, "kPaySeller");
    account.merchantPrivateKey = fileText(file, "kPayMerchantPrivateKey");
    account.servicePublicKey = fileText(file, "kPayServicePublicKey");
    account.notifyHost = fileText(file, "kPayNotifyHost");
    return account;
}

void PaymentAccount::setOverride(std::optional<PaymentAccount> account) { overridden() = std::move(account); }

std::string PaymentAccount::builtInNotifyURL() const {
    return "http://" + notifyHost + "/epay/gateway/alipay_security.act";
}
