#pragma once
// How the API server checks the "sign" of each request: the MD5 (lower-case hex) of some
// decoded parameter values joined in a fixed order, followed by a key.
#include "tools/operator_sim/http/ApiConfig.h"
#include "tools/operator_sim/http/RawHttpRequest.h"

#include <string>
#include <vector>

namespace operator_sim {

enum class SignatureStatus { NotSigned, Valid, Invalid };

struct SignatureRule {
    enum class Key { None, Public, NumberService, AppSecret };
    std::string path;                  // "/mobile/login", "/common_interface"
    std::vector<std::string> fields;   // parameter values joined, in this order
    Key key = Key::Public;
    bool fromForm = false;             // values and sign from the form body (always so for AppSecret)
};

// Every path the server knows, with its rule (paths of unsigned requests use Key::None).
const std::vector<SignatureRule>& signatureRules();
const SignatureRule* signatureRuleFor(const std::string& path);

// The sign the request should carry, or empty for a path without a signature.
std::string expectedSignature(const RawHttpRequest& request, const ApiConfig& config);
SignatureStatus checkSignature(const RawHttpRequest& request, const ApiConfig& config);
const char* toString(SignatureStatus status);

} // namespace operator_sim
