/*
 * Fills each listed slot of a callback table that is still empty with a stub that only logs a
 * warning, so a later call through that slot does not hit an empty std::function, which would
 * throw. Slots it does not list keep whatever they held, empty included.
 */
#include "voip/signalling/sal/SalCallbackTable.h"

#include "voip/signalling/sal/CoreLog.h"

namespace {

constexpr const char* kUnimplemented = "Unimplemented SAL callback";

// Args is deduced from the slot's own signature, so one template serves every callback type; a
// slot that is already set is left untouched.
template <typename... Args>
void stub_if_empty(std::function<void(Args...)>& slot) {
    if (!slot) slot = [](Args...) { core_warning("%s", kUnimplemented); };
}

}  // namespace

void sal_callback_table_fill_defaults(SalCallbackTable& table) {
    stub_if_empty(table.call_received);
    stub_if_empty(table.call_ringing);
    stub_if_empty(table.call_accepted);
    stub_if_empty(table.call_updating);
    stub_if_empty(table.call_terminated);
    stub_if_empty(table.call_failure);
    stub_if_empty(table.call_released);
    stub_if_empty(table.auth_requested);
    stub_if_empty(table.auth_success);
    stub_if_empty(table.registration_success);
    stub_if_empty(table.registration_failure);
    stub_if_empty(table.dtmf_received);
    stub_if_empty(table.text_received);
    stub_if_empty(table.notify);
    stub_if_empty(table.notify_presence);
    stub_if_empty(table.subscribe_received);
    stub_if_empty(table.ping_reply);
}
