/*
 * Simulates a purchase store: a product catalogue, scripted payment and request outcomes taken
 * oldest first, signed JSON receipts, and a list of unfinished transactions. That list is written
 * to a state file after each change and read back when a file is set. One mutex guards all state;
 * completePayment holds it only in short sections so receiptFor can take it itself.
 */
#include "platform/kits/storekit/AppStoreSimulator.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Logger.h"
#include "platform/kits/payment/RsaKeys.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace platform::storekit {

namespace {

using Json = nlohmann::ordered_json;

// The sizes must match first; then each byte is compared after tolower, so "Gold.Pack" equals
// "gold.pack".
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// [{"product_id":"...","price":"30","title":"..."}, ...]; nullopt for anything else.
std::optional<std::vector<Product>> parseProducts(const Json& list) {
    // A parse error arrives as a discarded value, which is not an array, so malformed text also
    // fails here.
    if (!list.is_array()) return std::nullopt;
    std::vector<Product> products;
    for (const Json& entry : list) {
        // One bad entry rejects the whole list. Price and title default to empty strings.
        if (!entry.is_object() || !entry.contains("product_id") || !entry["product_id"].is_string()) return std::nullopt;
        Product product;
        product.productIdentifier = entry["product_id"].get<std::string>();
        product.price = entry.value("price", std::string());
        product.localizedTitle = entry.value("title", std::string());
        products.push_back(std::move(product));
    }
    return products;
}

}  // namespace

AppStoreSimulator& AppStoreSimulator::shared() {
    static AppStoreSimulator store;
    return store;
}

void AppStoreSimulator::setStateFile(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    file_ = file;
    // The unfinished list in memory is dropped before the new file is read, so only that file's
    // transactions remain; the transaction counter is kept.
    unfinished_.clear();
    load();
}

std::filesystem::path AppStoreSimulator::stateFile() const {
    std::lock_guard lock(mutex_);
    return file_;
}

void AppStoreSimulator::setSigningKey(std::string privateKeyBase64) {
    std::lock_guard lock(mutex_);
    signingKey_ = std::move(privateKeyBase64);
}

bool AppStoreSimulator::loadCatalogue(const std::string& json) {
    // Parsing does not throw. Malformed text fails the catalogue check and leaves the current
    // catalogue untouched.
    auto products = parseProducts(Json::parse(json, nullptr, false));
    if (!products) return false;
    std::lock_guard lock(mutex_);
    catalogue_ = std::move(*products);
    return true;
}

std::optional<AppStoreSimulator::LocalStore> AppStoreSimulator::parseLocalStore(const std::string& json,
                                                                                std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<LocalStore> {
        if (error) *error = why;
        return std::nullopt;
    };
    const Json settings = Json::parse(json, nullptr, false);
    if (!settings.is_object()) return fail("the local store is no JSON object");
    LocalStore store;
    // Both keys must be non-empty strings; the first one missing names the error.
    for (auto [key, field] : {std::pair{"signing_key", &store.signingKey}, std::pair{"public_key", &store.publicKey}}) {
        if (!settings.contains(key) || !settings[key].is_string() || settings[key].get<std::string>().empty())
            return fail(std::string("the local store has no ") + key);
        *field = settings[key].get<std::string>();
    }
    // products is required: a missing key becomes null and fails, while an empty array gives an
    // empty catalogue. For example, {"signing_key":"a","public_key":"b","products":[]} yields a
    // store with no products.
    auto products = parseProducts(settings.value("products", Json()));
    if (!products) return fail("the local store's products are no catalogue");
    store.products = std::move(*products);
    return store;
}

bool AppStoreSimulator::useLocalStore(std::string* error) {
    const auto text = Bundle::main().textForResource("AppStoreSimulator", "json");
    if (!text) {
        if (error) *error = "no AppStoreSimulator.json in the bundle";
        return false;
    }
    auto store = parseLocalStore(*text, error);
    if (!store) return false;
    setSigningKey(store->signingKey);
    {
        std::lock_guard lock(mutex_);
        catalogue_ = std::move(store->products);
    }
    // The state file sits under the sandbox root, and setting it reloads any unfinished
    // transactions left there.
    setStateFile(Sandbox::current().root() / "AppStoreSimulator" / "transactions.json");
    return true;
}

std::vector<Product> AppStoreSimulator::catalogue() const {
    std::lock_guard lock(mutex_);
    return catalogue_;
}

void AppStoreSimulator::scriptPayment(PaymentOutcome outcome) {
    std::lock_guard lock(mutex_);
    payments_.push_back(std::move(outcome));
}

void AppStoreSimulator::scriptRequest(RequestOutcome outcome) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(outcome));
}

void AppStoreSimulator::clearScripts() {
    std::lock_guard lock(mutex_);
    payments_.clear();
    requests_.clear();
    // The request count is reset together with the scripts.
    requestCount_ = 0;
}

int AppStoreSimulator::requestCount() const {
    std::lock_guard lock(mutex_);
    return requestCount_;
}

AppStoreSimulator::RequestOutcome AppStoreSimulator::takeRequestOutcome() {
    std::lock_guard lock(mutex_);
    // Every request is counted, even when nothing is scripted and the default-constructed outcome
    // is returned.
    ++requestCount_;
    if (requests_.empty()) return {};
    RequestOutcome outcome = requests_.front();
    requests_.pop_front();
    return outcome;
}

std::vector<Product> AppStoreSimulator::productsFor(const std::set<std::string>& ids,
                                                    std::vector<std::string>& invalid) const {
    std::lock_guard lock(mutex_);
    std::vector<Product> products;
    for (const Product& product : catalogue_)
        if (ids.count(product.productIdentifier)) products.push_back(product);
    for (const std::string& id : ids) {
        const bool known = std::any_of(catalogue_.begin(), catalogue_.end(),
                                       [&](const Product& product) { return product.productIdentifier == id; });
        // Unknown ids are appended to invalid without clearing it first, once each because ids is
        // a set.
        if (!known) invalid.push_back(id);
    }
    return products;
}

std::string AppStoreSimulator::receiptFor(const std::string& productID, const std::string& transactionID,
                                          int quantity) const {
    std::string key;
    {
        std::lock_guard lock(mutex_);
        // Only the key is copied under the lock; signing happens outside it.
        key = signingKey_;
    }
    Json receipt{{"product_id", productID},
                 {"transaction_id", transactionID},
                 {"quantity", quantity},
                 {"purchase_date", static_cast<long long>(std::time(nullptr))}};
    const std::string payload = receipt.dump();
    // The ordered JSON keeps keys in insertion order, so verifyReceipt re-serialising the body
    // reproduces the signed payload. A failed signing leaves the signature empty.
    Json signedReceipt{{"receipt", receipt},
                       {"signature", platform::payment::RsaSigner(key).signBase64(payload).value_or("")}};
    return signedReceipt.dump();
}

bool AppStoreSimulator::verifyReceipt(const std::string& receipt, const std::string& publicKeyBase64,
                                      std::string* productID, std::string* transactionID) {
    const Json parsed = Json::parse(receipt, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("receipt") || !parsed["receipt"].is_object() ||
        !parsed.contains("signature") || !parsed["signature"].is_string()) {
        return false;
    }
    const Json& body = parsed["receipt"];
    // The signature is checked against the body as serialised again here, not against the raw
    // receipt text.
    if (!platform::payment::RsaVerifier(publicKeyBase64)
             .verifyString(body.dump(), parsed["signature"].get<std::string>())) {
        return false;
    }
    // The ids are written only after the signature checks, and only where pointers were given.
    if (productID) *productID = body.value("product_id", std::string());
    if (transactionID) *transactionID = body.value("transaction_id", std::string());
    return true;
}

PaymentTransaction AppStoreSimulator::completePayment(const Payment& payment) {
    PaymentOutcome outcome;
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        // Each payment consumes the oldest scripted outcome; with none left, the
        // default-constructed outcome applies.
        if (!payments_.empty()) {
            outcome = payments_.front();
            payments_.pop_front();
        }
        known = std::any_of(catalogue_.begin(), catalogue_.end(), [&](const Product& product) {
            return sameIgnoringCase(product.productIdentifier, payment.productIdentifier);
        });
    }
    // A purchase of a product missing from the catalogue becomes a failure with
    // ErrorPaymentInvalid, whatever was scripted. Other scripted states are kept as they are.
    if (!known && outcome.state == Purchased) {
        outcome.state = Failed;
        outcome.error = {ErrorPaymentInvalid, "无法识别的产品"};
    }
    PaymentTransaction transaction;
    transaction.payment = payment;
    transaction.transactionState = outcome.state;
    {
        std::lock_guard lock(mutex_);
        // Identifiers are allocated even for failed payments: with nextTransaction_ at 5, this
        // transaction is "5" and the next one "6".
        transaction.transactionIdentifier = std::to_string(nextTransaction_++);
    }
    // Failed transactions are returned but are neither kept nor saved.
    if (outcome.state == Failed) {
        transaction.error = outcome.error;
        return transaction;
    }
    if (outcome.state == Purchased) {
        // Only purchased transactions carry a receipt; other non-failed states are stored without
        // one.
        transaction.transactionReceipt =
            receiptFor(payment.productIdentifier, transaction.transactionIdentifier, payment.quantity);
    }
    // The lock is taken again for the list and the save, since receiptFor locks the same mutex.
    std::lock_guard lock(mutex_);
    unfinished_.push_back(transaction);
    save();
    return transaction;
}

void AppStoreSimulator::finish(const std::string& transactionID) {
    std::lock_guard lock(mutex_);
    const auto before = unfinished_.size();
    unfinished_.erase(std::remove_if(unfinished_.begin(), unfinished_.end(),
                                     [&](const PaymentTransaction& t) { return t.transactionIdentifier == transactionID; }),
                      unfinished_.end());
    // An unknown identifier removes nothing, and then nothing is written.
    if (unfinished_.size() != before) save();
}

std::vector<PaymentTransaction> AppStoreSimulator::unfinishedTransactions() const {
    std::lock_guard lock(mutex_);
    return unfinished_;
}

// Called with the mutex held. It writes the counter and every unfinished transaction as one JSON
// object.
void AppStoreSimulator::save() const {
    // Without a state file, transactions live only in memory.
    if (file_.empty()) return;
    Json list = Json::array();
    for (const PaymentTransaction& t : unfinished_) {
        list.push_back({{"state", t.transactionState},
                        {"transaction_id", t.transactionIdentifier},
                        {"product_id", t.payment.productIdentifier},
                        {"quantity", t.payment.quantity},
                        {"receipt", t.transactionReceipt}});
    }
    const std::string text = Json{{"next_transaction", nextTransaction_}, {"unfinished", list}}.dump();
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    std::string error;
    // The file gets owner-only mode 0600. A failed write is only logged, and the in-memory list
    // stays as it is.
    if (!AtomicFile::write(file_, AtomicFile::Bytes(text.begin(), text.end()), 0600, error)) {
        Logger::shared().error("storekit", "simulator state not written: " + error);
    }
}

// Called with the mutex held, from setStateFile.
void AppStoreSimulator::load() {
    if (file_.empty()) return;
    AtomicFile::Bytes bytes;
    std::string error;
    // A missing or unreadable file leaves the state as it was.
    if (AtomicFile::read(file_, bytes, error) != AtomicFile::ReadResult::Ok) return;
    const Json state = Json::parse(std::string(bytes.begin(), bytes.end()), nullptr, false);
    if (!state.is_object()) return;
    // The counter only moves forward, so identifiers already handed out in this process are not
    // reused.
    nextTransaction_ = std::max(nextTransaction_, state.value("next_transaction", 0LL));
    if (!state.contains("unfinished") || !state["unfinished"].is_array()) return;
    for (const Json& entry : state["unfinished"]) {
        PaymentTransaction t;
        // Missing fields fall back to a purchased state, empty strings and a quantity of 1.
        t.transactionState = entry.value("state", static_cast<int>(Purchased));
        t.transactionIdentifier = entry.value("transaction_id", std::string());
        t.payment.productIdentifier = entry.value("product_id", std::string());
        t.payment.quantity = entry.value("quantity", 1);
        t.transactionReceipt = entry.value("receipt", std::string());
        unfinished_.push_back(std::move(t));
    }
}

}  // namespace platform::storekit
