#pragma once
// The glue to the external payment client: builds the payment order of a charge order the
// server created, signs it with the merchant's key and hands it to the client; and reads the
// client's result when it returns to the application. One object per hand-off.
#include "recharge/PaymentAccount.h"

#include <string>

class AlipayOrderObject {
public:
    enum Result { kOpened = 0, kNoClient = 1, kSignFailed = 2 };
    static constexpr char kPaidMessage[] = "充值提交成功，请稍后查询余额(可能会有几分钟的延迟)。";
    static constexpr char kBadSignature[] = "签名错误";

    explicit AlipayOrderObject(PaymentAccount account = PaymentAccount::current());

    // `amount`: the money of the order as a decimal text ("30", "10.5").
    int requestAlipay(const std::string& amount, const std::string& schema, const std::string& orderID,
                      const std::string& backUrl);
    // "" for a URL not from the payment client; the client's message for an unfinished
    // payment; the paid text or "签名错误" after checking the service's signature.
    std::string handleOpenURL(const std::string& url) const;

    // The money in yuan: a whole amount as a plain number ("30", "30.00" -> "30"), cents only
    // when it has them ("10.9" -> "10.90"); a text that is no number gives "0".
    static std::string totalFeeText(const std::string& amount);

private:
    PaymentAccount account_;
};
