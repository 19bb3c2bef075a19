/*
 * Starts and stops the three local operator servers as a unit and builds the command line that
 * hands all three addresses to a client.
 */
#include "tests/support/operator/OperatorServices.h"

namespace netphone::test {

bool OperatorServices::start(std::string* error) {
    // Port 0 lets each server take a free port; a failing start returns at once and leaves the
    // servers started before it running until stop().
    if (!api_.start(0, "127.0.0.1", error)) return false;
    if (!contactBackup_.start(0, "127.0.0.1", error)) return false;
    return social_.start(0, "127.0.0.1", error);
}

// Stops in the reverse of start's order, so the contact-backup service, built on the API's data
// set, goes before the API.
void OperatorServices::stop() {
    social_.stop();
    contactBackup_.stop();
    api_.stop();
}

std::vector<std::string> OperatorServices::clientArguments() const {
    return {"--server", api_.baseUrl(), "--contact-backup", contactBackup_.baseUrl(), "--social", social_.baseUrl()};
}

}  // namespace netphone::test
