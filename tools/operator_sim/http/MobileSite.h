#pragma once
// The operator's mobile web site, as far as the client opens it: the call-bill page behind the
// auto-login address (the account's id, the MD5 of its password, the target page in base64 and
// a key that is the MD5 of the three), the tariff page, and a page that never answers.
#include "tools/operator_sim/http/HttpServerReply.h"
#include "tools/operator_sim/http/RawHttpRequest.h"

#include <optional>
#include <string>

namespace operator_sim {

struct TestAccount;

class MobileSite {
public:
    static constexpr const char* kAutoLoginPath = "/index.php";
    static constexpr const char* kTariffPath = "/tariff";
    static constexpr const char* kNeverPath = "/never";

    // The page for a request of the site, or nothing when the path is not one of its pages.
    static std::optional<HttpServerReply> answer(const RawHttpRequest& request, const TestAccount& account);
    // The auto-login check: empty when the address is good, else why it is refused.
    static std::string checkAutoLogin(const std::string& rawQuery, const TestAccount& account);
};

}  // namespace operator_sim
