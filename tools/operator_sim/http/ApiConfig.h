#pragma once
// The keys the operator's API server shares with the client: the request signing key (also
// the RC4 key for passwords and hardware addresses), the common-interface secret and the
// number service's key. Read from the client configuration file, so both sides agree.
#include <optional>
#include <string>

namespace operator_sim {

struct ApiConfig {
    std::string publicKey = "local-public-key";
    std::string appSignSecret = "local-s3cr@t!";
    std::string numberServiceKey = "local#num-k1";

    // Reads kPublicKey (or PUBLIC_KEY), kAppSignSecret and kNumberServiceKey from a client
    // configuration JSON file; keys it lacks keep the values above. nullopt when the file
    // cannot be read or is not a JSON object; *error says why.
    static std::optional<ApiConfig> fromClientConfiguration(const std::string& path,
                                                            std::string* error = nullptr);
};

} // namespace operator_sim
