/*
 * Writes the operator's address, the client's identity and the operator's keys into the client's
 * local string store, one entry per setting, so that a client started afterwards reads them as a
 * fresh installation would.
 */
#include "tests/support/operator/OperatorClientSettings.h"

#include <utility>

#include "LogicLayer/source/CommonFunc.h"
#include "tools/operator_sim/http/HttpApiServer.h"

namespace netphone::test {

void pointClientAtOperator(const operator_sim::HttpApiServer& server, const std::string& version) {
    const auto& keys = server.config();
    const std::pair<const char*, std::string> settings[] = {
        {"kServerAddress", server.baseUrl()},
        {"kVersion", version},
        {"kPhoneType", "linux"},
        {"kBrandid", "vaso"},
        {"kInvite", "inv01"},
        {"kPublicKey", keys.publicKey},
        {"kAppSignSecret", keys.appSignSecret},
        {"kNumberServiceKey", keys.numberServiceKey},
    };
    // SetLocalDataString takes the value first and the key name second.
    for (const auto& [key, value] : settings) CommonFunc::SetLocalDataString(value, key);
}

}  // namespace netphone::test
