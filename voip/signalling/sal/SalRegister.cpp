// Registrations: the first REGISTER of an operation, its refreshes and the unREGISTER.
#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/SalInternal.h"

using namespace sal_detail;

namespace {

struct SalRegisterFromDeleter {
    void operator()(osip_from_t* from) const { osip_from_free(from); }
};

// "sip:host:port" of the identity, port 5060 when it has none; empty when it does not parse.
std::string registrar_uri_of(const std::string& from) {
    osip_from_t* parsed = nullptr;
    if (osip_from_init(&parsed) != OSIP_SUCCESS) return {};
    // owned frees the parsed address on every return below, the parse failures included.
    std::unique_ptr<osip_from_t, SalRegisterFromDeleter> owned(parsed);
    if (osip_from_parse(parsed, from.c_str()) != OSIP_SUCCESS || parsed->url == nullptr ||
        parsed->url->host == nullptr) {
        return {};
    }
    // An empty port text counts as absent: an identity written as sip:user@host: still gets 5060,
    // giving "sip:host:5060".
    const int port = parsed->url->port != nullptr && parsed->url->port[0] != '\0'
                         ? osip_atoi(parsed->url->port)
                         : 5060;
    return "sip:" + ua::host_for_uri(parsed->url->host) + ":" + std::to_string(port);
}

// The "line" parameter of the first Contact the stack built, if any: the operation's own
// contact carries it on, so the registrar keeps telling the lines apart.
void carry_line_parameter(osip_message_t* request, const std::string& contact) {
    // The stack's line value is read before replace_contacts swaps out the contact that holds it.
    std::optional<std::string> line;
    if (auto* built = static_cast<osip_contact_t*>(osip_list_get(&request->contacts, 0));
        built != nullptr && built->url != nullptr) {
        osip_uri_param_t* param = nullptr;
        osip_uri_uparam_get_byname(built->url, const_cast<char*>("line"), &param);
        if (param != nullptr && param->gvalue != nullptr) line = std::string(param->gvalue);
    }
    // On refusal the stack's own contact, with its line parameter, stays in the request.
    if (!replace_contacts(request, contact)) {
        core_warning("Contact %s refused, the stack's own stays", contact.c_str());
        return;
    }
    auto* ours = static_cast<osip_contact_t*>(osip_list_get(&request->contacts, 0));
    if (ours == nullptr || ours->url == nullptr) return;
    osip_uri_uparam_add(ours->url, osip_strdup("line"),
                        line ? osip_strdup(line->c_str()) : nullptr);
}

// A proxy "sip:proxy" becomes "<sip:proxy;lr>", marking it as a loose router for the Route header.
std::string loose_route(const std::string& proxy) { return "<" + proxy + ";lr>"; }

}  // namespace

int sal_register(SalOp* op, const std::string& proxy, const std::string& from, int expires) {
    Sal* sal = op->root;
    if (sal == nullptr) return -1;
    ua::Engine& stack = sal->stack();
    // The route is stored before any failure return: the 423 retry re-registers through op->route,
    // and REFER senders are matched against it.
    op->route = proxy;
    ua::MessagePtr request;
    ua::StackLock lock(stack);
    // A rid of -1 means the stack holds no registration for this operation yet; once the initial
    // build succeeds, later calls only refresh it.
    if (op->rid == -1) {
        const std::string registrar = registrar_uri_of(from);
        if (registrar.empty()) {
            core_error("sal_register() bad from %s", from.c_str());
            return -1;
        }
        const int rid = stack.registrationBuildInitial(from, registrar, "", expires, request);
        // On failure op->rid stays -1, so the next call tries the initial build again.
        if (rid <= 0 || !request) {
            core_error("Could not build initial register.");
            return -1;
        }
        op->rid = rid;
        if (!op->contact.empty()) carry_line_parameter(request.get(), op->contact);
        if (!proxy.empty() && !replace_routes(request.get(), loose_route(proxy)))
            core_warning("Route %s refused", proxy.c_str());
        // append_once keeps the operation listed once in registers, where responses are matched to
        // it by rid.
        append_once(sal->registers, op);
    } else {
        if (stack.registrationBuildRefresh(op->rid, expires, request) != 0 || !request) {
            core_error("Could not build refresh register.");
            return -1;
        }
        if (!proxy.empty()) replace_routes(request.get(), loose_route(proxy));
    }
    // expires is recorded even when sending fails, so a later 423 compares against, or doubles,
    // the period last asked for.
    const int sent = stack.registrationSend(op->rid, std::move(request));
    op->expires = expires;
    return sent == 0 ? 0 : -1;
}

int sal_unregister(SalOp* op) {
    Sal* sal = op->root;
    // Without a rid there is no registration to refresh with an expires of 0.
    if (sal == nullptr || op->rid == -1) {
        core_error("Could not build unREGISTER !");
        return -1;
    }
    ua::Engine& stack = sal->stack();
    ua::StackLock lock(stack);
    ua::MessagePtr request;
    // A refresh with an expires of 0 asks the registrar to drop the binding.
    if (stack.registrationBuildRefresh(op->rid, 0, request) != 0 || !request) {
        core_error("Could not build unREGISTER !");
        return -1;
    }
    return stack.registrationSend(op->rid, std::move(request)) == 0 ? 0 : -1;
}
