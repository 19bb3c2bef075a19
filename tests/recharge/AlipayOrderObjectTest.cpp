// The payment client glue: the order's fields in their order and values, the signature checked
// with the merchant's public key and escaped for the URL, a key that cannot sign, no client on
// the machine, and the results the client brings back.
#include "recharge/AlipayOrderObject.h"

#include "platform/kits/payment/FakePaymentClient.h"
#include "platform/kits/payment/PaymentOrder.h"
#include "platform/kits/payment/PaymentService.h"
#include "platform/kits/payment/RsaKeys.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace platform::payment;

// Generated once per test process and shared by every test through the function-local static. The
// order signature is made with the private half and checked with the public half.
const RsaKeyPair& alipayOrderObjectTestMerchantKeys() {
    static const auto keys = generateRsaKeyPair();
    return keys;
}
// This second, separate pair is for the service side: results are signed with its private half and
// the account holds its public half. A result signed with the merchant pair must therefore fail to
// verify.
const RsaKeyPair& alipayOrderObjectTestServiceKeys() {
    static const auto keys = generateRsaKeyPair();
    return keys;
}

// Builds the account every AlipayOrderObject here is given; partner and the notify host are what
// the expected order fields and result checks are compared with.
PaymentAccount testAccount() {
    PaymentAccount account;
    account.partner = "3716452908132649";
    account.seller = "pay@netphone.local";
    account.merchantPrivateKey = alipayOrderObjectTestMerchantKeys().privateKeyBase64;
    account.servicePublicKey = alipayOrderObjectTestServiceKeys().publicKeyBase64;
    account.notifyHost = "127.0.0.1";
    return account;
}

class GlueTest : public ::testing::Test {
protected:
    // Replaces any earlier fake client, giving it the merchant public key to check order
    // signatures and the service private key. While client_ holds it, requests find an installed
    // client; after client_ is reset they find none.
    FakePaymentClient& install() {
        client_ = std::make_unique<FakePaymentClient>(alipayOrderObjectTestMerchantKeys().publicKeyBase64, alipayOrderObjectTestServiceKeys().privateKeyBase64);
        return *client_;
    }
    std::unique_ptr<FakePaymentClient> client_;
};

TEST_F(GlueTest, TheOrderHasItsSevenFieldsInOrderAndASignatureOfThem) {
    auto& client = install();
    struct Case {
        const char* amount;
        const char* body;
        const char* fee;
    };
    // Each case is the amount passed in, the body expected ("充值" plus the amount as given) and
    // total_fee as formatted: "10.9" becomes "10.90" while "30" stays "30".
    const Case cases[] = {{"30", "充值30", "30"}, {"10.9", "充值10.9", "10.90"}, {"10.5", "充值10.5", "10.50"},
                          {"0.01", "充值0.01", "0.01"}, {"100", "充值100", "100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        // A fresh object for every case, so no earlier request carries over; each request adds one
        // order to the client's list, hence back().
        AlipayOrderObject glue(testAccount());
        ASSERT_EQ(glue.requestAlipay(c.amount, "tuVO", "A1", "http://u/n"), AlipayOrderObject::kOpened);
        const auto& order = client.orders().back();
        const std::vector<std::pair<std::string, std::string>> expected{
            {"partner", "3716452908132649"}, {"seller", "pay@netphone.local"}, {"out_trade_no", "A1"},
            {"subject", "充值"}, {"body", c.body}, {"total_fee", c.fee}, {"notify_url", "http://u/n"}};
        // Nine fields: the seven order fields in that order, then sign and sign_type after them.
        ASSERT_EQ(order.fields.size(), 9u);
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(order.fields[i], expected[i]);
        EXPECT_EQ(order.fields[7].first, "sign");
        EXPECT_EQ(order.fields[8], (std::pair<std::string, std::string>{"sign_type", "RSA"}));
        EXPECT_TRUE(order.signatureValid);
        // Checked here again with the test's own public key.
        EXPECT_TRUE(RsaVerifier(alipayOrderObjectTestMerchantKeys().publicKeyBase64)
                        .verifyString(order.unsignedOrder, percentUnescape(order.fields[7].second)));
    }
}

TEST(TotalFee, AWholeAmountIsThePlainNumberAndCentsAppearOnlyWhenTheAmountHasThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"30", "30"},       {"30.00", "30"},     {"30.0", "30"},  {"100", "100"}, {"10.9", "10.90"},
        {"10.90", "10.90"}, {"10.05", "10.05"},  {"0.01", "0.01"}, {"10.999", "10.99"},
        {" 12", "12"},      {"12元", "12"},      {"", "0"},       {"abc", "0"},   {"-5", "-5"}};
    // The traced cases: "10.999" is cut to "10.99", not rounded up. "30.00" and "30.0" drop to
    // "30". A leading space or trailing text is ignored, empty or non-numeric input gives "0", and
    // the sign of "-5" is kept.
    for (const auto& [amount, fee] : cases) EXPECT_EQ(AlipayOrderObject::totalFeeText(amount), fee) << amount;
}

TEST_F(GlueTest, TheSignatureIsPercentEscaped) {
    // Signatures of several orders between them hold "+", "/" and "=".
    std::string escaped;
    std::string raw;
    // signBase64 gives the plain base64 signature; signString gives the same signature
    // percent-escaped, as the order carries it.
    RsaSigner signer(alipayOrderObjectTestMerchantKeys().privateKeyBase64);
    // The unescape comparison below only holds if signing one text twice gives the same signature,
    // since raw and escaped come from separate calls.
    for (int i = 0; i < 20; ++i) {
        const std::string text = "out_trade_no=\"" + std::to_string(i) + "\"";
        raw += *signer.signBase64(text);
        escaped += *signer.signString(text);
    }
    for (const char* character : {"+", "/", "="}) {
        EXPECT_NE(raw.find(character), std::string::npos) << character;
        EXPECT_EQ(escaped.find(character), std::string::npos) << character;
    }
    for (const char* code : {"%2B", "%2F", "%3D"}) EXPECT_NE(escaped.find(code), std::string::npos) << code;
    EXPECT_EQ(percentUnescape(escaped), raw);
    // 128 bytes is 42 full 3-byte groups plus 2 bytes, so each base64 signature is 172 characters
    // ending in one "=", which is why "=" shows up at all.
    EXPECT_EQ(base64Decode(*signer.signBase64("x"))->size(), 128u) << "a 1024-bit key signs 128 bytes";
}

TEST_F(GlueTest, AKeyThatCannotSignGivesTwoAndNoClientGivesOne) {
    auto& client = install();
    PaymentAccount broken = testAccount();
    // An empty key, two base64 strings that are not a key, and text that is not base64: each must
    // fail at signing.
    for (const char* key : {"", "bm90IGEga2V5", "!!!", "QUJD"}) {
        SCOPED_TRACE(key);
        broken.merchantPrivateKey = key;
        EXPECT_EQ(AlipayOrderObject(broken).requestAlipay("30", "tuVO", "A1", "u"), AlipayOrderObject::kSignFailed);
    }
    // A public key is no private key.
    broken.merchantPrivateKey = alipayOrderObjectTestMerchantKeys().publicKeyBase64;
    EXPECT_EQ(AlipayOrderObject(broken).requestAlipay("30", "tuVO", "A1", "u"), AlipayOrderObject::kSignFailed);
    // No failed signing hands an order to the client.
    EXPECT_TRUE(client.orders().empty());

    // Uninstalled: nothing takes the order.
    client_.reset();
    // With client_ reset the fake client is gone, and even a good key gives kNoClient.
    EXPECT_EQ(AlipayOrderObject(testAccount()).requestAlipay("30", "tuVO", "A1", "u"), AlipayOrderObject::kNoClient);
}

TEST_F(GlueTest, ResultsFromThePaymentClient) {
    PaymentResult paid;
    paid.statusCode = PaymentService::kStatusPaid;
    paid.statusMessage = "支付成功";
    paid.resultString = "out_trade_no=\"A1\"&total_fee=\"30.00\"&success=\"true\"";
    // Signed with the service private key, which matches the account's servicePublicKey, so this
    // result verifies.
    paid.signString = *RsaSigner(alipayOrderObjectTestServiceKeys().privateKeyBase64).signBase64(paid.resultString);
    // Keeps paid's signature but changes total_fee in the text, so the old signature no longer
    // matches.
    PaymentResult tampered = paid;
    tampered.resultString = "out_trade_no=\"A1\"&total_fee=\"3000.00\"&success=\"true\"";
    // The right text signed with the merchant key instead of the service key, so it fails against
    // servicePublicKey.
    PaymentResult signedByMerchant = paid;
    signedByMerchant.signString = *RsaSigner(alipayOrderObjectTestMerchantKeys().privateKeyBase64).signBase64(paid.resultString);
    PaymentResult cancelled;
    cancelled.statusCode = PaymentService::kStatusCancelled;
    cancelled.statusMessage = "用户中途取消";

    // A URL off the app's scheme, off the paymentresult host, or with a non-numeric status gives
    // an empty message. A cancel passes the client's statusMessage through, and only a verified
    // payment gives kPaidMessage.
    const std::pair<std::string, std::string> cases[] = {
        {"http://example.com/?status=100", ""},
        {"tuVO://somewhere?status=100", ""},
        {"tuVO://paymentresult?status=abc", ""},
        {PaymentService::resultURL("tuVO", cancelled), "用户中途取消"},
        {PaymentService::resultURL("tuVO", paid), AlipayOrderObject::kPaidMessage},
        {PaymentService::resultURL("tuVO", tampered), "签名错误"},
        {PaymentService::resultURL("tuVO", signedByMerchant), "签名错误"},
    };
    // One object handles all seven URLs in turn.
    AlipayOrderObject glue(testAccount());
    for (const auto& [url, message] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(glue.handleOpenURL(url), message);
    }
}

TEST(PaymentOrderText, QuotedPairsReadBackWhatWasWritten) {
    PaymentOrder order;
    order.partner = "p";
    order.tradeNO = "A1";
    order.amount = "1.00";
    // description() writes quoted pairs and parseQuotedPairs reads them back; unset fields still
    // appear with empty values, so there are seven pairs.
    const auto pairs = parseQuotedPairs(order.description());
    ASSERT_EQ(pairs.size(), 7u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"partner", "p"}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"seller", ""}));
    EXPECT_EQ(pairs[5], (std::pair<std::string, std::string>{"total_fee", "1.00"}));
    // rfind with position 0 is a starts-with check.
    EXPECT_EQ(order.description().rfind("partner=\"p\"&seller=\"\"&out_trade_no=", 0), 0u);
}

}  // namespace
