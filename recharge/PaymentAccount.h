#pragma once
// The merchant's account with the payment service, from the client configuration: partner id,
// seller account, the merchant's signing key, the payment service's public key (to check its
// results) and the host the service notifies of a payment when the order answer names none.
#include <optional>
#include <string>

struct PaymentAccount {
    std::string partner;
    std::string seller;
    std::string merchantPrivateKey;  // Base64 DER, PKCS #1
    std::string servicePublicKey;    // Base64 DER, SubjectPublicKeyInfo
    std::string notifyHost;          // host[:port]

    // The configured account, or the one a test put in its place.
    static PaymentAccount current();
    static void setOverride(std::optional<PaymentAccount> account);

    // http://<notify host>/epay/gateway/alipay_security.act
    std::string builtInNotifyURL() const;
};
