/*
 * Loads the shared keys from the client's JSON configuration file. It starts from ApiConfig's
 * defaults and overwrites only the keys present as strings.
 */
#include "tools/operator_sim/http/ApiConfig.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace operator_sim {

std::optional<ApiConfig> ApiConfig::fromClientConfiguration(const std::string& path,
                                                            std::string* error) {
    std::ifstream file(path);
    if (!file) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    // Parsing without exceptions turns invalid JSON into a discarded value, which is not an
    // object, so it gets the same error as a non-object file.
    const auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_object()) {
        if (error) *error = path + " is not a JSON object";
        return std::nullopt;
    }
    ApiConfig config;
    auto read = [&](const char* key, std::string& into) {
        auto found = json.find(key);
        // A key that is missing or holds a non-string leaves the field unchanged.
        if (found != json.end() && found->is_string()) into = found->get<std::string>();
    };
    read("PUBLIC_KEY", config.publicKey);
    // This is read after PUBLIC_KEY, so kPublicKey wins when the file has both.
    read("kPublicKey", config.publicKey);
    read("kAppSignSecret", config.appSignSecret);
    read("kNumberServiceKey", config.numberServiceKey);
    return config;
}

} // namespace operator_sim
