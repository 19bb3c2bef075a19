// A purchase receipt as the operator's order server gets it from a client, through the app
// store's receipt check with the local store's public key: no crash, leak or undefined
// behaviour; a receipt that passes names its product and transaction as its signed body does,
// and one changed after signing does not pass. Seeds: receipts the local store signed and
// damaged forms of them; dictionary: receipt.dict.
#include "platform/kits/storekit/AppStoreSimulator.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using platform::storekit::AppStoreSimulator;

const std::string& publicKey() {
    static const std::string key = [] {
        std::ifstream file(NETPHONE_APP_STORE_FILE);
        std::stringstream text;
        text << file.rdbuf();
        const auto store = AppStoreSimulator::parseLocalStore(text.str());
        if (!store) __builtin_trap();
        return store->publicKey;
    }();
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string receipt(reinterpret_cast<const char*>(data), size);
    std::string productID = "-", transactionID = "-";
    if (!AppStoreSimulator::verifyReceipt(receipt, publicKey(), &productID, &transactionID)) return 0;
    const auto parsed = nlohmann::ordered_json::parse(receipt, nullptr, false);
    if (!parsed.is_object()) __builtin_trap();
    const auto& body = parsed["receipt"];
    if (productID != body.value("product_id", std::string()) ||
        transactionID != body.value("transaction_id", std::string()))
        __builtin_trap();
    return 0;
}
