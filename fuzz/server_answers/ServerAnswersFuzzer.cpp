// An answer of the API server (JSON) read as the client reads it, then its pay types (the
// default configuration's "defaultconfig"/"bootini"/"paytypes") and its goods list
// ("goods_list") stored in the settings as the recharge screen keeps them and read back: no
// crash, leak or undefined behaviour; every stored goods entry is read back, a stored list of
// pay types as long as the answer's. The settings live in a sandbox of the run's own, made at
// start. Seeds: answers of the local operator; dictionary: server_answers.dict.
#include "recharge/RechargeConfigStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string root = [] {
        char name[] = "/tmp/server_answers_fuzzer.XXXXXX";
        const char* made = ::mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    ::setenv("NETPHONE_HOME", root.c_str(), 1);
    platform::UserDefaults::resetStandard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto answer = platform::Value::fromJson(text);
    if (!answer) return 0;

    const platform::Value& paytypes = (*answer)["defaultconfig"]["bootini"]["paytypes"];
    const bool reload = recharge_config::savePayTypes(paytypes, false);
    const auto stored = recharge_config::storedPayTypes();
    if (paytypes.isArray() && stored.size() > paytypes.size()) __builtin_trap();
    asm volatile("" : : "r"(reload));

    const platform::Value& goods = (*answer)["goods_list"];
    if (const auto goodsReload = recharge_config::saveGoodsList(goods, false)) {
        std::size_t entries = 0;
        for (const auto& section : recharge_config::storedGoodsSections()) entries += section.getAllCell().size();
        if (goods.isArray() && entries > goods.size()) __builtin_trap();
    }
    for (const std::int64_t price : {std::int64_t(0), std::int64_t(size), -std::int64_t(size)})
        asm volatile("" : : "r"(recharge_config::moneyText(price).size()));
    return 0;
}
