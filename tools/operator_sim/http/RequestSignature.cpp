/*
 * Recomputes and checks the "sign" a request carries. Each known path maps to an ordered list of
 * parameters and a key. signatureRuleFor finds the path's rule in the static table.
 * expectedSignature joins those parameter values, appends the rule's key from ApiConfig and hashes
 * the result with md5Hex. checkSignature reads the request's own "sign" from the same source as
 * the values (query or form body) and compares the two. A path with no rule, or a rule with
 * Key::None, gets an empty expectation, which checkSignature reports as NotSigned.
 */
#include "tools/operator_sim/http/RequestSignature.h"

#include "tools/operator_sim/http/SimDigest.h"

namespace operator_sim {

const std::vector<SignatureRule>& signatureRules() {
    using Key = SignatureRule::Key;
    // Built once on first use as a function-local static, so the returned reference and the
    // pointers signatureRuleFor hands out stay valid for the rest of the run. Lookup takes the
    // first entry whose path matches.
    static const std::vector<SignatureRule> rules = {
        {"/mobile/register", {"phone"}, Key::Public},
        {"/mobile/emailreg", {"account"}, Key::Public},
        {"/getnum", {"oldphone"}, Key::NumberService},
        {"/auto/reg", {"sid"}, Key::Public},
        {"/mobile/login", {"account"}, Key::Public},
        {"/mobile/emaillogin", {"account"}, Key::Public},
        {"/mobile/call", {"zqid"}, Key::Public},
        {"/mobile/change_phone", {"zqid"}, Key::Public},
        {"/mobile/bind_new_phone", {"zqid"}, Key::Public},
        {"/mobile/search_balance", {"zqid"}, Key::Public},
        {"/mobile/find_password", {"phone"}, Key::Public},
        {"/mobile/email_find_password", {"account"}, Key::Public},
        {"/mobile/change_password", {"uid"}, Key::Public},
        {"/mobile/openService", {"uid", "pwd", "operate"}, Key::Public},
        {"/mobile/shownumber", {"uid", "pwd", "sn", "operate"}, Key::Public},
        {"/charge", {"zqid"}, Key::Public},
        {"/sysmsg/", {}, Key::None},
        {"/lookup", {}, Key::None},
        {"/reportcontrol.action", {}, Key::None},
        {"/reportlist.action", {}, Key::None},
        {"/ping/", {}, Key::None},  // "/ping/<key>/": the channel tracking
        {"/mobile/trackmac", {"brandid", "mac"}, Key::Public},
        {"/mobile/recordinstall", {"brandid", "device_id"}, Key::Public},
        {"/mobile/submit_suggestion", {"uid"}, Key::Public},
        {"/mobile/serviceconfig", {"brandid", "uid"}, Key::Public},
        {"/mobile/defaultconfig", {"brandid", "sn"}, Key::Public},
        {"/mobile/push_feedback", {"brandid", "uid", "push_id", "sn"}, Key::Public},
        {"/common_interface", {"ver", "bid", "fid", "pid", "biz"}, Key::AppSecret},
        // The contact-backup service (a listener of its own).
        {"/mobile/check_contacts", {"zqid"}, Key::Public},
        {"/mobile/renew_contacts", {"brandid", "zqid"}, Key::Public},
        {"/mobile/backup_contacts", {"zqid", "md5psw", "timestamp"}, Key::Public, true},
    };
    return rules;
}

const SignatureRule* signatureRuleFor(const std::string& path) {
    // The channel tracking's key is part of its path.
    const std::string known = path.starts_with("/ping/") ? std::string("/ping/") : path;
    for (const auto& rule : signatureRules())
        if (rule.path == known) return &rule;
    return nullptr;
}

std::string expectedSignature(const RawHttpRequest& request, const ApiConfig& config) {
    const SignatureRule* rule = signatureRuleFor(request.path);
    // The empty result is what checkSignature turns into NotSigned.
    if (!rule || rule->key == SignatureRule::Key::None) return {};
    const bool fromForm = rule->key == SignatureRule::Key::AppSecret || rule->fromForm;
    std::string text;
    for (const auto& field : rule->fields)
        text += (fromForm ? request.formValue(field) : request.queryValue(field)).value_or("");
    switch (rule->key) {
    case SignatureRule::Key::Public: text += config.publicKey; break;
    case SignatureRule::Key::NumberService: text += config.numberServiceKey; break;
    case SignatureRule::Key::AppSecret: text += config.appSignSecret; break;
    case SignatureRule::Key::None: break;
    }
    return md5Hex(text);
}

SignatureStatus checkSignature(const RawHttpRequest& request, const ApiConfig& config) {
    const std::string expected = expectedSignature(request, config);
    if (expected.empty()) return SignatureStatus::NotSigned;
    // A non-empty expectation means the lookup found a rule with a key, so rule is not null here.
    const SignatureRule* rule = signatureRuleFor(request.path);
    const bool fromForm = rule->key == SignatureRule::Key::AppSecret || rule->fromForm;
    const auto sent = fromForm ? request.formValue("sign") : request.queryValue("sign");
    // A request with no sign counts as Invalid, not NotSigned. The comparison is exact, so an
    // upper-case hex sign never matches md5Hex's lower-case output.
    return sent && *sent == expected ? SignatureStatus::Valid : SignatureStatus::Invalid;
}

const char* toString(SignatureStatus status) {
    switch (status) {
    case SignatureStatus::NotSigned: return "not signed";
    case SignatureStatus::Valid: return "valid";
    case SignatureStatus::Invalid: return "invalid";
    }
    // Reached only for a value outside the three enumerators, for example one cast from an
    // integer.
    return "invalid";
}

} // namespace operator_sim
