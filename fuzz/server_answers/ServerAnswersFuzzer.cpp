// An answer of the API server (JSON) read as the client reads it and bounded as it bounds every
// answer, then its pay types (the default configuration's "defaultconfig"/"bootini"/"paytypes")
// and its goods list ("goods_list") stored in the settings as the recharge screen keeps them
// and read back: no crash, leak or undefined behaviour; no list left longer than its key's
// bound nor text longer than the longest bound; every stored goods entry is read back, a
// stored list of pay types as long as the answer's. The settings live in a sandbox of the
// run's own, made at start. Seeds: answers of the local operator and one with lists at and
// one past their bounds; dictionary: server_answers.dict.
#include "app/ServerAnswerLimits.h"
#include "recharge/RechargeConfigStore.h"
#include "platform/foundation/Logger.h"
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
    // The refusals' log lines would only slow the runs down.
    platform::Logger::shared().setSink([](platform::LogLevel, const std::string&) {});
    return 0;
}

namespace {

// Traps on a list past its key's bound or a text past the longest bound, anywhere in the value.
void expectWithinBounds(const platform::Value& value, std::string_view key) {
    if (const std::string* text = value.text()) {
        if (text->size() > ServerAnswerLimits::boundOf(ServerAnswerLimits::Kind::Text)) __builtin_trap();
    } else if (const auto* members = value.dictionary()) {
        for (const auto& [name, member] : *members) expectWithinBounds(member, name);
    } else if (const auto* entries = value.array()) {
        if (entries->size() > ServerAnswerLimits::entryBoundOf(key)) __builtin_trap();
        for (const auto& entry : *entries) expectWithinBounds(entry, "");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = platform::Value::fromJson(text);
    if (!read) return 0;
    const platform::Value answer = ServerAnswerLimits::checked(*read, "answer");
    if (answer.isDictionary()) expectWithinBounds(answer, "");

    const platform::Value& paytypes = answer["defaultconfig"]["bootini"]["paytypes"];
    const bool reload = recharge_config::savePayTypes(paytypes, false);
    const auto stored = recharge_config::storedPayTypes();
    if (paytypes.isArray() && stored.size() > paytypes.size()) __builtin_trap();
    asm volatile("" : : "r"(reload));

    const platform::Value& goods = answer["goods_list"];
    if (const auto goodsReload = recharge_config::saveGoodsList(goods, false)) {
        std::size_t entries = 0;
        for (const auto& section : recharge_config::storedGoodsSections()) entries += section.getAllCell().size();
        if (goods.isArray() && entries > goods.size()) __builtin_trap();
    }
    for (const std::int64_t price : {std::int64_t(0), std::int64_t(size), -std::int64_t(size)})
        asm volatile("" : : "r"(recharge_config::moneyText(price).size()));
    return 0;
}
