/*
 * Acts as the payment client behind the client scheme: it registers an opener for the scheme on
 * construction and swaps in a refusing one on destruction. Each received URL becomes a recorded
 * order. The signature is checked with the merchant's public key. A result signed with the service
 * key is turned into a URL for the order's return scheme, and that URL is opened later from the
 * main run loop.
 */
#include "platform/kits/payment/FakePaymentClient.h"

#include "platform/foundation/RunLoop.h"
#include "platform/kits/payment/PaymentOrder.h"
#include "platform/kits/payment/RsaKeys.h"
#include "platform/ui/Application.h"

#include <memory>

namespace platform::payment {

namespace {

constexpr char kSignMark[] = "&sign=\"";

std::string fieldOf(const FakePaymentClient::ReceivedOrder& order, const std::string& key) {
    for (const auto& [name, value] : order.fields)
        if (name == key) return value;
    return {};
}

}  // namespace

FakePaymentClient::FakePaymentClient(std::string merchantPublicKey, std::string servicePrivateKey)
    : merchantPublicKey_(std::move(merchantPublicKey)),
      servicePrivateKey_(std::move(servicePrivateKey)),
      alive_(std::make_shared<bool>(true)) {
    // The opener captures this directly; the destructor's replacement opener is what keeps later
    // URLs from reaching this object.
    platform::ui::Application::shared().setOpenerForScheme(
        PaymentService::kClientScheme, [this](const std::string& url) { return receive(url); });
}

FakePaymentClient::~FakePaymentClient() {
    *alive_ = false;
    // Uninstalled: the scheme no longer reaches a client.
    platform::ui::Application::shared().setOpenerForScheme(PaymentService::kClientScheme,
                                                           [](const std::string&) { return false; });
}

bool FakePaymentClient::receive(const std::string& url) {
    ReceivedOrder order;
    order.signedOrder = queryValue(url, "order").value_or("");
    order.returnScheme = queryValue(url, "scheme").value_or("");
    order.fields = parseQuotedPairs(order.signedOrder);
    // Only the text before the sign mark is what was signed. Without the mark no verification is
    // attempted.
    const std::size_t mark = order.signedOrder.find(kSignMark);
    if (mark != std::string::npos) {
        order.unsignedOrder = order.signedOrder.substr(0, mark);
        // The signature travels percent-escaped inside the order, so it is unescaped before
        // verification.
        const std::string signature = percentUnescape(fieldOf(order, "sign"));
        order.signatureValid = RsaVerifier(merchantPublicKey_).verifyString(order.unsignedOrder, signature);
    }
    PaymentResult result;
    result.statusCode = order.signatureValid ? PaymentService::kStatusPaid : PaymentService::kStatusRefused;
    result.statusMessage = order.signatureValid ? "支付成功" : "订单签名无效";
    // Fields missing from the order show as empty quotes, for example out_trade_no="", while
    // success mirrors the signature check.
    result.resultString = "out_trade_no=\"" + fieldOf(order, "out_trade_no") + "\"&total_fee=\"" +
                          fieldOf(order, "total_fee") + "\"&success=\"" +
                          (order.signatureValid ? "true" : "false") + "\"";
    // A signing failure leaves the sign string empty instead of stopping the reply.
    result.signString = RsaSigner(servicePrivateKey_).signBase64(result.resultString).value_or("");
    const std::string back = PaymentService::resultURL(order.returnScheme, result);
    orders_.push_back(std::move(order));
    // The client answers later, as another application does.
    std::weak_ptr<bool> alive = alive_;
    // The task holds only a weak reference to the flag: if the client was destroyed, the flag has
    // expired or been set false, and the task returns before touching this.
    platform::RunLoop::main().post([this, alive, back] {
        if (auto living = alive.lock(); !living || !*living) return;
        returned_.push_back(back);
        platform::ui::Application::shared().openURL(back);
    });
    return true;
}

}  // namespace platform::payment
