#pragma once
// A payment client for a machine without the real one (development runs and tests): installed,
// it takes the payment client's URL scheme, checks each order's signature with the merchant's
// public key and, on the main run loop, returns to the ordering application's scheme with a
// result signed by the payment service's key (paid for a good signature, refused otherwise).
// Uninstalled again when it goes.
#include "platform/kits/payment/PaymentService.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::payment {

class FakePaymentClient {
public:
    struct ReceivedOrder {
        std::string signedOrder;
        std::string unsignedOrder;                                  // before "&sign="
        std::vector<std::pair<std::string, std::string>> fields;    // of the whole signed order
        bool signatureValid = false;
        std::string returnScheme;
    };

    FakePaymentClient(std::string merchantPublicKey, std::string servicePrivateKey);
    ~FakePaymentClient();
    FakePaymentClient(const FakePaymentClient&) = delete;
    FakePaymentClient& operator=(const FakePaymentClient&) = delete;

    const std::vector<ReceivedOrder>& orders() const { return orders_; }
    // The result URLs it opened to return.
    const std::vector<std::string>& returnedURLs() const { return returned_; }

private:
    bool receive(const std::string& url);

    std::string merchantPublicKey_;
    std::string servicePrivateKey_;
    std::vector<ReceivedOrder> orders_;
    std::vector<std::string> returned_;
    std::shared_ptr<bool> alive_;
};

}  // namespace platform::payment
