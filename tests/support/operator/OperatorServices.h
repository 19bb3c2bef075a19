#pragma once
// The local operator's services a client program talks to, each in-process on a free port:
// the HTTP API, the contact-backup service (which knows the API's accounts) and the social
// networks' pages; and the command line that names every one of them to the client. A client
// given only the API's address would take the others from its configuration (the contact
// backup on port 2011, the social networks on 18062), where another program may listen.
#include "tools/operator_sim/http/ContactBackupServer.h"
#include "tools/operator_sim/http/HttpApiServer.h"
#include "tools/operator_sim/social/SocialService.h"

#include <string>
#include <vector>

namespace netphone::test {

class OperatorServices {
public:
    // Starts the three; false, with the reason in *error, when one cannot be had.
    bool start(std::string* error = nullptr);
    void stop();

    operator_sim::HttpApiServer& api() { return api_; }
    const operator_sim::HttpApiServer& api() const { return api_; }
    operator_sim::ContactBackupServer& contactBackup() { return contactBackup_; }
    operator_sim::SocialService& social() { return social_; }

    // "--server URL --contact-backup URL --social URL", as scripts/run gives them.
    std::vector<std::string> clientArguments() const;

private:
    operator_sim::HttpApiServer api_;
    operator_sim::ContactBackupServer contactBackup_{{}, &api_.dataSet()};
    operator_sim::SocialService social_;
};

}  // namespace netphone::test
