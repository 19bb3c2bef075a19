// Authentication: a challenged request waits in its operation until the call core gives
// credentials (or gives up); the stack then resends it with them.
#include <cstring>

#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/FailureReasons.h"
#include "voip/signalling/sal/SalInternal.h"

using namespace sal_detail;

namespace {

std::string unquoted(const char* text) {
    if (text == nullptr) return {};
    std::string value = text;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string from_user(const osip_message_t* message) {
    if (message == nullptr || message->from == nullptr || message->from->url == nullptr ||
        message->from->url->username == nullptr) {
        return {};
    }
    return message->from->url->username;
}

// realm of the first entry of a list of challenges or credentials.
template <typename Entry>
std::string first_realm(const osip_list_t* list) {
    auto* entry = static_cast<Entry*>(osip_list_get(list, 0));
    return entry != nullptr ? unquoted(entry->realm) : std::string();
}

bool challenges_bye(const SalOp& op) {
    const osip_message_t* request = op.pending_auth ? op.pending_auth->request.get() : nullptr;
    return request != nullptr && request->sip_method != nullptr &&
           strcmp(request->sip_method, "BYE") == 0;
}

// A challenge nobody can answer (`challenged`, when known): the request it refused failed.
void report_authentication_failure(Sal& sal, SalOp& op, const ua::Event* challenged) {
    const SalFailure failure = sal_authentication_failure();
    const std::string details(kAuthenticationFailureText);
    if (op.rid != -1 && find_in(sal.registers, &op)) {
        sal.callbacks.registration_failure(&op, failure.error, failure.reason, details,
                                           failure.code);
    } else if (challenged != nullptr && challenged->type == ua::EventCallMessageRequestFailure) {
        // A request inside a talking call (our re-INVITE, a NOTIFY...): refused like any other
        // refusal of it. The call goes on, and ends with its BYE when it ends.
        sal_in_call_request_failed(sal, *challenged);
    } else if (op.cid != -1) {
        op.terminated = true;
        sal.callbacks.call_failure(&op, failure.error, failure.reason, details, failure.code);
    } else {
        core_warning("Auth failure not handled");
    }
}

}  // namespace

namespace sal_detail {

bool get_auth_data(const ua::Event& event, std::string& realm, std::string& username) {
    realm.clear();
    username.clear();
    if (const osip_message_t* response = event.response.get()) {
        username = from_user(response);
        realm = first_realm<osip_proxy_authenticate_t>(&response->proxy_authenticates);
        if (realm.empty())
            realm = first_realm<osip_www_authenticate_t>(&response->www_authenticates);
    }
    if (realm.empty()) {
        if (const osip_message_t* request = event.request.get()) {
            username = from_user(request);
            realm = first_realm<osip_authorization_t>(&request->authorizations);
            if (realm.empty())
                realm = first_realm<osip_proxy_authorization_t>(&request->proxy_authorizations);
        }
    }
    return !realm.empty();
}

bool process_authentication(Sal& sal, ua::EventPtr& event) {
    const SalOpPtr op = find_op(sal, *event);
    if (!op) {
        core_warning("No operation associated with this authentication !");
        return false;
    }
    std::string realm;
    std::string username;
    if (!get_auth_data(*event, realm, username)) {
        core_warning("Challenge without realm, authentication not possible");
        report_authentication_failure(sal, *op, event.get());
        return false;
    }
    op->pending_auth = std::move(event);
    append_once(sal.pending_auths, op.get());
    sal.callbacks.auth_requested(op.get(), realm, username);
    return true;
}

void authentication_ok(Sal& sal, const ua::Event& event) {
    const SalOpPtr op = find_op(sal, event);
    if (!op) return;
    if (op->pending_auth) {
        op->pending_auth.reset();
        remove_from(sal.pending_auths, op.get());
    }
    std::string realm;
    std::string username;
    if (get_auth_data(event, realm, username))
        sal.callbacks.auth_success(op.get(), realm, username);
}

}  // namespace sal_detail

void sal_op_authenticate(SalOp* op, const SalAuthInfo& info) {
    Sal* sal = op->root;
    // A call the user ended has its BYE challenged: it goes again with credentials, or the far
    // end keeps the call up until its own time-out.
    if (sal == nullptr || !op->pending_auth || (op->terminated && !challenges_bye(*op))) {
        core_warning("No pending authentication for this operation");
        return;
    }
    ua::Engine& stack = sal->stack();
    int resent;
    {
        ua::StackLock lock(stack);
        if (stack.addAuthenticationInfo(info.username, info.userid, info.password, info.realm) !=
            0) {
            core_warning("Authentication info for username [%s] refused", info.username.c_str());
        } else {
            core_message(
                "Authentication info for username [%s], id[%s], realm [%s] added to eXosip",
                info.username.c_str(), info.userid.c_str(), info.realm.c_str());
        }
        if (op->pending_auth->response)
            update_contact_from_response(*op, op->pending_auth->response.get());
        resent = stack.defaultAction(*op->pending_auth);
        core_message("eXosip_default_action() done");
        if (!sal->reuse_authorization) stack.clearAuthenticationInfo();
    }
    op->auth_info = info;
    if (resent != 0) {
        // Nothing went out (no credentials for that realm, or the stack's retry cap): the call
        // core would otherwise wait for an answer that cannot come.
        const ua::EventPtr challenged = std::move(op->pending_auth);
        remove_from(sal->pending_auths, op);
        report_authentication_failure(*sal, *op, challenged.get());
    }
}

void sal_op_cancel_authentication(SalOp* op) {
    Sal* sal = op->root;
    if (sal == nullptr) return;
    const ua::EventPtr challenged = std::move(op->pending_auth);
    remove_from(sal->pending_auths, op);
    report_authentication_failure(*sal, *op, challenged.get());
}

int sal_op_get_auth_requested(SalOp* op, std::string& realm, std::string& username) {
    if (!op->pending_auth || !get_auth_data(*op->pending_auth, realm, username)) return -1;
    return 0;
}
