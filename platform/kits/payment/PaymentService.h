#pragma once
// The hand-off to the payment client, an application of its own reached through its URL
// scheme: the signed order and the scheme of the application to return to travel in the URL;
// the client comes back by opening that scheme with the result of the payment, which the
// parser here reads.
//   to the client:  paymentclient://pay?order=<escaped signed order>&scheme=<app scheme>
//   back:           <app scheme>://paymentresult?status=<code>&memo=<escaped>&result=<escaped>&sign=<escaped>
#include <optional>
#include <string>

namespace platform::payment {

struct PaymentResult {
    int statusCode = 0;
    std::string statusMessage;
    std::string resultString;  // the text the payment service signed
    std::string signString;    // its Base64 signature
};

class PaymentService {
public:
    static constexpr char kClientScheme[] = "paymentclient";
    static constexpr char kResultHost[] = "paymentresult";
    // The client's status codes.
    static constexpr int kStatusPaid = 100;
    static constexpr int kStatusCancelled = 101;
    static constexpr int kStatusRefused = 102;

    static PaymentService& shared();

    // 0 the client took the order, 1 no client on this machine took it.
    int payOrder(const std::string& signedOrder, const std::string& appScheme);
    // nullopt for a URL that does not come from the payment client.
    std::optional<PaymentResult> resultFromURL(const std::string& url) const;

    static std::string resultURL(const std::string& appScheme, const PaymentResult& result);
};

// The value of a query parameter of a URL, unescaped; nullopt when absent.
std::optional<std::string> queryValue(const std::string& url, const std::string& name);

}  // namespace platform::payment
