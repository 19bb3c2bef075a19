#pragma once
// The GET of one numbered request type: address, path and the query parameters in their
// fixed order, with raw (unescaped) values. The URL escapes every value; the signature inside
// the parameters is computed over the raw values.
#include "LogicLayer/source/ServerRequestSettings.h"
#include "platform/foundation/Value.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct ServerQueryParameter {
    std::string name;
    std::string value;          // raw
    bool preEscaped = false;    // the caller escaped it already (the suggestion text)
};

struct ServerGetRequest {
    int type = 0;
    std::string address;        // scheme, host and port (the store lookup address ends in "/")
    std::string path;           // "/mobile/login"; "lookup" after the store lookup address
    std::vector<ServerQueryParameter> parameters;
    bool shortTimeout = false;  // the two requests that give up after 10 s
    // Carries a password, its digest or RC4 form, a card number or an RC4 hardware address:
    // its query and reply never reach the log.
    bool carriesSecrets = false;

    std::string url() const;

    enum class Failure { None, UnknownType, UnencodableValue };
    // Builds the request of a numbered GET type from the info dictionary. nullopt with
    // *failure set for a type without a GET, or a password the server's cipher cannot carry
    // (characters outside ISO Latin-1).
    static std::optional<ServerGetRequest> build(int type, const platform::Value& info,
                                                 const ServerRequestSettings& settings,
                                                 Failure* failure = nullptr);
};
