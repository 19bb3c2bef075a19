#pragma once
// The store behind the purchase kit, for development runs and tests: a JSON catalogue of
// products, outcomes scripted per payment (purchased unless told otherwise) and per product
// request, a count of product requests, receipts signed with the simulator's RSA key, and the
// unfinished transactions kept in the simulator's own file (written atomically, outside the
// application's documents), so they survive the application's end as the real store's do.
//
// Receipt: the bytes of a JSON text {"receipt":{"product_id","transaction_id","quantity",
// "purchase_date"},"signature":<Base64 RSA-SHA1 over the compact "receipt" object>}.
#include "platform/kits/storekit/StoreKit.h"

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::storekit {

class AppStoreSimulator {
public:
    struct PaymentOutcome {
        int state = Purchased;  // Purchased, Failed or Restored
        StoreError error;
    };
    struct RequestOutcome {
        bool fails = false;
        StoreError error;
        bool noProducts = false;  // an answer without any product
    };

    // The store of a local run, as the bundle's AppStoreSimulator.json describes it:
    // {"signing_key": <private key>, "public_key": <its public half, which the operator checks
    // receipts with>, "products": <the catalogue, as loadCatalogue takes it>}.
    struct LocalStore {
        std::string signingKey;
        std::string publicKey;
        std::vector<Product> products;
    };
    static std::optional<LocalStore> parseLocalStore(const std::string& json, std::string* error = nullptr);

    static AppStoreSimulator& shared();

    // Takes the bundle's local store (signing key and catalogue) and keeps the unfinished
    // transactions in the sandbox's AppStoreSimulator/transactions.json, beside the documents.
    // False, with *error, when the resource is missing or malformed (the store stays as it was).
    bool useLocalStore(std::string* error = nullptr);

    // Where the unfinished transactions live; the file is read now.
    void setStateFile(const std::filesystem::path& file);
    std::filesystem::path stateFile() const;
    void setSigningKey(std::string privateKeyBase64);
    // [{"product_id":"...","price":"30","title":"..."}, ...]; false for a text that is no such list.
    bool loadCatalogue(const std::string& json);
    std::vector<Product> catalogue() const;

    void scriptPayment(PaymentOutcome outcome);
    void scriptRequest(RequestOutcome outcome);
    void clearScripts();
    int requestCount() const;

    // The signed receipt of a transaction; checked with the simulator's public key.
    std::string receiptFor(const std::string& productID, const std::string& transactionID, int quantity) const;
    static bool verifyReceipt(const std::string& receipt, const std::string& publicKeyBase64,
                              std::string* productID = nullptr, std::string* transactionID = nullptr);

    std::vector<PaymentTransaction> unfinishedTransactions() const;

    // For the kit.
    RequestOutcome takeRequestOutcome();
    std::vector<Product> productsFor(const std::set<std::string>& ids, std::vector<std::string>& invalid) const;
    PaymentTransaction completePayment(const Payment& payment);
    void finish(const std::string& transactionID);

private:
    void save() const;
    void load();

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    std::string signingKey_;
    std::vector<Product> catalogue_;
    std::deque<PaymentOutcome> payments_;
    std::deque<RequestOutcome> requests_;
    int requestCount_ = 0;
    long long nextTransaction_ = 1000;
    std::vector<PaymentTransaction> unfinished_;
};

}  // namespace platform::storekit
