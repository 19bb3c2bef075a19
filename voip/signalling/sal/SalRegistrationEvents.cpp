// Answers to REGISTER: success, the failures of the registration table, authentication,
// a longer period asked by the registrar, and the re-REGISTER with a corrected contact.
#include <algorithm>
#include <cstdlib>

#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/FailureReasons.h"
#include "voip/signalling/sal/SalInternal.h"

using namespace sal_detail;

namespace {

// The REGISTER asked for a registration (its Expires is not 0).
bool asks_registration(const osip_message_t* request) {
    const auto expires = header_value(request, "expires");
    return expires && std::atoi(expires->c_str()) != 0;
}

// With double registrations on: when the registrar saw us at another address than the
// REGISTER's contact says, register again with the address it saw. True when a new
// REGISTER went out (the current answer is then not reported).
bool fix_message_contact(Sal& sal, SalOp& op, const ua::Event& event) {
    if (!sal.double_reg || !event.request || !event.response) return false;
    ReceivedAddress seen;
    if (!extract_received_rport(event.response.get(), seen)) return false;
    auto* contact = static_cast<osip_contact_t*>(osip_list_get(&event.request->contacts, 0));
    if (contact == nullptr || contact->url == nullptr || contact->url->host == nullptr) {
        core_warning("fix_message_contact(): no contact to update");
        return false;
    }
    const int port = contact->url->port != nullptr ? osip_atoi(contact->url->port) : 5060;
    if (seen.received == contact->url->host && seen.rport == port) {
        core_message("Register has up to date contact, doing nothing.");
        return false;
    }
    core_message("contact do not match, need to update the register (%s with %s:%i;transport=%s)",
                 contact->url->host, seen.received.c_str(), seen.rport, seen.transport.c_str());
    ua::Engine& stack = sal.stack();
    ua::StackLock lock(stack);
    ua::MessagePtr refresh;
    if (stack.registrationBuildRefresh(op.rid, op.expires, refresh) != 0 || !refresh) {
        core_warning("Fail to create a contact updated register.");
        return false;
    }
    auto* own = static_cast<osip_contact_t*>(osip_list_get(&refresh->contacts, 0));
    if (own == nullptr || own->url == nullptr) {
        core_warning("fix_message_contact(): no contact to update");
        return false;
    }
    osip_free(own->url->host);
    own->url->host = osip_strdup(seen.received.c_str());
    osip_free(own->url->port);
    own->url->port = osip_strdup(std::to_string(seen.rport).c_str());
    if (op.masquerade_via) {
        if (auto* via = static_cast<osip_via_t*>(osip_list_get(&refresh->vias, 0))) {
            osip_free(via->host);
            via->host = osip_strdup(seen.received.c_str());
            osip_free(via->port);
            via->port = osip_strdup(std::to_string(seen.rport).c_str());
        }
    }
    char* text = nullptr;
    std::string contactText;
    if (osip_contact_to_str(own, &text) == OSIP_SUCCESS && text != nullptr) {
        contactText = text;
        osip_free(text);
    }
    if (stack.registrationSend(op.rid, std::move(refresh)) != 0) {
        core_warning("Fail to send updated register.");
        return false;
    }
    core_message("Resending new register with updated contact");
    if (!contactText.empty()) op.contact = contactText;
    return true;
}

// The delta-seconds a Retry-After header starts with (RFC 3261 20.33: a comment and
// parameters may follow); 0 when there is none or it is no number.
int retry_after_seconds(const osip_message_t* response) {
    const auto value = response != nullptr ? header_value(response, "retry-after") : std::nullopt;
    if (!value) return 0;
    std::size_t start = value->find_first_not_of(" \t");
    if (start == std::string::npos) return 0;
    long long seconds = 0;
    std::size_t digits = 0;
    for (std::size_t i = start; i < value->size() && value->at(i) >= '0' && value->at(i) <= '9';
         ++i, ++digits) {
        // Past a day the exact number does not matter; stop before it can overflow.
        if (seconds < 86400) seconds = seconds * 10 + (value->at(i) - '0');
    }
    if (digits == 0) return 0;
    return static_cast<int>(std::min<long long>(seconds, 86400));
}

// 423: the registrar wants a longer period than asked.
void register_with_longer_period(SalOp& op, const ua::Event& event) {
    int period = 0;
    if (const auto minExpires = header_value(event.response.get(), "min-expires"))
        period = std::atoi(minExpires->c_str());
    if (period <= op.expires) period = op.expires > 0 ? op.expires * 2 : 3600;
    sal_register(&op, op.route, op.from, period);
}

}  // namespace

namespace sal_detail {

void registration_success(Sal& sal, const ua::Event& event) {
    authentication_ok(sal, event);
    const SalOpPtr op = find_register_by_rid(sal, event.rid);
    if (!op) {
        core_error("Receiving register response for unknown operation");
        return;
    }
    const bool registered = asks_registration(event.request.get());
    op->retry_after = 0;
    if (registered && fix_message_contact(sal, *op, event)) return;
    sal.callbacks.registration_success(op.get(), registered);
}

bool registration_failure(Sal& sal, ua::EventPtr& event) {
    core_message("REGISTRATION_FAILURE\n");
    const SalOpPtr op = find_register_by_rid(sal, event->rid);
    if (!op) {
        core_error("Receiving register failure for unknown operation");
        return false;
    }
    const int status = event->response ? event->response->status_code : 408;
    op->retry_after = retry_after_seconds(event->response.get());
    if (status == 401 || status == 407) {
        if (event->authenticationExhausted) {
            // The server keeps refusing the credentials: asking again would only loop.
            const SalFailure failure = sal_authentication_failure();
            sal.callbacks.registration_failure(op.get(), failure.error, failure.reason,
                                               std::string(kAuthenticationFailureText),
                                               failure.code);
            return false;
        }
        return process_authentication(sal, event);
    }
    if (status == 423) {
        register_with_longer_period(*op, *event);
        return false;
    }
    const SalFailure failure = sal_registration_failure_for(event->response ? status : 0);
    if (failure.masquerade_via) op->masquerade_via = true;
    if (event->response && fix_message_contact(sal, *op, *event)) return false;
    std::string phrase;
    if (event->response && event->response->reason_phrase != nullptr)
        phrase = event->response->reason_phrase;
    sal.callbacks.registration_failure(op.get(), failure.error, failure.reason, phrase,
                                       failure.code);
    return false;
}

}  // namespace sal_detail
