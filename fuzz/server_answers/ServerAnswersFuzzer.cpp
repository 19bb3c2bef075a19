// An answer of the API server (JSON) read as the client reads it and bounded as it bounds every
// answer, then its pay types (the default configuration's "defaultconfig"/"bootini"/"paytypes")
// and its goods list ("goods_list") stored in the settings as the recharge screen keeps them
// and read back: no crash, leak or undefined behaviour; no list left longer than its key's
// bound or holding an entry of another type (a list inside the list of servers), no member of
// the wrong type for its key, no text longer than the longest bound, no settings file past a
// megabyte; every stored goods entry is read back, a stored list of pay types as long as the
// answer's. The settings live in a sandbox of the run's own, made at start. Seeds: answers of
// the local operator, one with lists at and one past their bounds, one with lists inside lists
// of texts; dictionary: server_answers.dict.
#include "app/ServerAnswerLimits.h"
#include "recharge/RechargeConfigStore.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

// Whether a value may stand under a key of that kind: a list under a list's key, an object
// under an object's, a text or number under a text's.
bool fitsKind(const platform::Value& value, ServerAnswerLimits::Kind kind) {
    switch (kind) {
    case ServerAnswerLimits::Kind::Any: return true;
    case ServerAnswerLimits::Kind::List: return value.isArray();
    case ServerAnswerLimits::Kind::Object: return value.isDictionary();
    default: return value.isNull() || value.isText() || value.isNumber();
    }
}

// What the entries of the known lists must be: texts for servers and ports, objects for the
// others; Any for lists the bounds do not know.
ServerAnswerLimits::Kind entryKindOf(std::string_view key) {
    if (key == "sip_addr" || key == "sip_port") return ServerAnswerLimits::Kind::Word;
    if (ServerAnswerLimits::kindOfKey(key) == ServerAnswerLimits::Kind::List) return ServerAnswerLimits::Kind::Object;
    return ServerAnswerLimits::Kind::Any;
}

bool isEntryOf(const platform::Value& entry, ServerAnswerLimits::Kind kind) {
    if (kind == ServerAnswerLimits::Kind::Any) return true;
    if (kind == ServerAnswerLimits::Kind::Object) return entry.isDictionary();
    return entry.isText() || entry.isNumber();
}

// Traps on a list past its key's bound or holding an entry of another type than its key's, a
// member of the wrong type for its key, or a text past the longest bound, anywhere in the value.
void expectWithinBounds(const platform::Value& value, std::string_view key) {
    if (const std::string* text = value.text()) {
        if (text->size() > ServerAnswerLimits::boundOf(ServerAnswerLimits::Kind::Text)) __builtin_trap();
    } else if (const auto* members = value.dictionary()) {
        for (const auto& [name, member] : *members) {
            if (!fitsKind(member, ServerAnswerLimits::kindOfKey(name))) __builtin_trap();
            expectWithinBounds(member, name);
        }
    } else if (const auto* entries = value.array()) {
        if (entries->size() > ServerAnswerLimits::entryBoundOf(key)) __builtin_trap();
        const ServerAnswerLimits::Kind kind = entryKindOf(key);
        for (const auto& entry : *entries) {
            if (!isEntryOf(entry, kind)) __builtin_trap();
            expectWithinBounds(entry, "");
        }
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
    // Whatever the answer, the settings stay small enough to rewrite and read at every start.
    std::error_code noFile;
    if (std::filesystem::file_size(platform::UserDefaults::standard().file(), noFile) > (1u << 20) && !noFile)
        __builtin_trap();
    for (const std::int64_t price : {std::int64_t(0), std::int64_t(size), -std::int64_t(size)})
        asm volatile("" : : "r"(recharge_config::moneyText(price).size()));
    return 0;
}
