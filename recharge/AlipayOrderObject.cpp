/*
 * Turns a charge into a signed order text for the payment client, and later checks the client's
 * returned result. requestAlipay normalises the amount through totalFeeText and lets PaymentOrder
 * render the order spec. It then signs that spec with the account's merchant key and passes the
 * spec plus the signature to PaymentService. handleOpenURL parses the URL the client returns with
 * and verifies a paid result with the service's public key. The account is copied in at
 * construction and only read afterwards.
 */
#include "recharge/AlipayOrderObject.h"

#include "platform/foundation/Logger.h"
#include "platform/kits/payment/PaymentOrder.h"
#include "platform/kits/payment/PaymentService.h"
#include "platform/kits/payment/RsaKeys.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

using platform::payment::PaymentService;

AlipayOrderObject::AlipayOrderObject(PaymentAccount account) : account_(std::move(account)) {}

std::string AlipayOrderObject::totalFeeText(const std::string& amount) {
    // Parsing skips leading spaces, takes one sign, then whole digits, then at most two decimal
    // digits, and stops at anything else. Example: "  -10.9x" gives yuan 10 and cents 90, so
    // "-10.90". A third decimal digit is dropped, so "10.999" gives "10.99".
    std::size_t i = 0;
    while (i < amount.size() && std::isspace(static_cast<unsigned char>(amount[i]))) ++i;
    const bool negative = i < amount.size() && amount[i] == '-';
    if (i < amount.size() && (amount[i] == '-' || amount[i] == '+')) ++i;
    long long yuan = 0;
    for (; i < amount.size() && std::isdigit(static_cast<unsigned char>(amount[i])); ++i)
        yuan = std::min<long long>(yuan * 10 + (amount[i] - '0'), std::numeric_limits<int>::max());
    int cents = 0;
    if (i < amount.size() && amount[i] == '.') {
        ++i;
        for (int digit = 0; digit < 2; ++digit) {
            const bool isDigit = i < amount.size() && std::isdigit(static_cast<unsigned char>(amount[i]));
            cents = cents * 10 + (isDigit ? amount[i++] - '0' : 0);
        }
    }
    // A minus on a zero amount is dropped: "-0.00" gives "0".
    const char* sign = negative && (yuan != 0 || cents != 0) ? "-" : "";
    char text[48];
    // A whole amount goes as the plain number ("30"); cents are written only when the amount has
    // them, since dropping them ("10.9" as 10) would charge the wrong sum.
    if (cents == 0) std::snprintf(text, sizeof text, "%s%lld", sign, yuan);
    else std::snprintf(text, sizeof text, "%s%lld.%02d", sign, yuan, cents);
    return text;
}

int AlipayOrderObject::requestAlipay(const std::string& amount, const std::string& schema,
                                     const std::string& orderID, const std::string& backUrl) {
    platform::payment::PaymentOrder order;
    order.partner = account_.partner;
    order.seller = account_.seller;
    order.tradeNO = orderID;
    order.productName = "充值";
    // The description keeps the caller's text as given, while the amount field gets the normalised
    // one.
    order.productDescription = "充值" + amount;
    order.amount = totalFeeText(amount);
    order.notifyURL = backUrl;
    const std::string orderSpec = order.description();
    platform::Logger::shared().info("payment", "orderSpec = " + orderSpec);

    const auto signature = platform::payment::RsaSigner(account_.merchantPrivateKey).signString(orderSpec);
    if (!signature) return kSignFailed;
    const std::string signedOrder = orderSpec + "&sign=\"" + *signature + "\"&sign_type=\"RSA\"";
    // A payOrder result of 1 maps to kNoClient; every other result counts as opened.
    return PaymentService::shared().payOrder(signedOrder, schema) == 1 ? kNoClient : kOpened;
}

std::string AlipayOrderObject::handleOpenURL(const std::string& url) const {
    const auto result = PaymentService::shared().resultFromURL(url);
    if (!result) return {};
    if (result->statusCode != PaymentService::kStatusPaid) return result->statusMessage;
    const bool valid =
        platform::payment::RsaVerifier(account_.servicePublicKey).verifyString(result->resultString, result->signString);
    return valid ? kPaidMessage : kBadSignature;
}
