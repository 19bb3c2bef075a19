#pragma once

#include <string>

namespace operator_sim {
class HttpApiServer;
}

namespace netphone::test {

// Stores what a fresh installation carries to talk to `server`: its API address, the client's
// identity (version, phone type, brand, invitation channel) and the keys the operator signs
// and checks with.
void pointClientAtOperator(const operator_sim::HttpApiServer& server,
                           const std::string& version = "2.1.0");

}  // namespace netphone::test
