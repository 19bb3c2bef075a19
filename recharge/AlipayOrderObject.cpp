#include "recharge/AlipayOrderObject.h"

#include "platform/foundation/Logger.h"
#include "platform/kits/payment/PaymentOrder.h"
#include "platform/kits/payment/PaymentService.h"
#include "platform/kits/payment/RsaKeys.h"

#include <cctype>
#include <cstdio>

using platform::payment::PaymentService;

AlipayOrderObject::AlipayOrderObject(PaymentAccount account) : account_(std::move(account)) {}

std::string AlipayOrderObject::totalFeeText(const std::string& amount) {
    long long yuan = 0;
    int cents = 0;
    std::size_t i = 0;
    while (i < amount.size() && std::isdigit(static_cast<unsigned char>(amount[i]))) {
        yuan = yuan * 10 + (amount[i] - '0');
        ++i;
    }
    if (i < amount.size() && amount[i] == '.') {
        ++i;
        for (int digit = 0; digit < 2; ++digit, ++i) {
            cents *= 10;
            if (i < amount.size() && std::isdigit(static_cast<unsigned char>(amount[i]))) cents += amount[i] - '0';
        }
    }
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%02d", yuan, cents);
    return text;
}

int AlipayOrderObject::requestAlipay(const std::string& amount, const std::string& schema,
                                     const std::string& orderID, const std::string& backUrl) {
    platform::payment::PaymentOrder order;
    order.partner = account_.partner;
    order.seller = account_.seller;
    order.tradeNO = orderID;
    order.productName = "充值";
    order.productDescription = "充值" + amount;
    order.amount = totalFeeText(amount);
    order.notifyURL = backUrl;
    const std::string orderSpec = order.description();
    platform::Logger::shared().info("payment", "orderSpec = " + orderSpec);

    const auto signature = platform::payment::RsaSigner(account_.merchantPrivateKey).signString(orderSpec);
    if (!signature) return kSignFailed;
    const std::string signedOrder = orderSpec + "&sign=\"" + *signature + "\"&sign_type=\"RSA\"";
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
