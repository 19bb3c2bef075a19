// Feeds arbitrary datagrams through what the stack's receive path does before the
// transactions see them: unwrap, the checks (and the refusal built for a refused request),
// parse, the call-flow entries and trace lines, the keep-alive user id of the sender's
// identity, the header readings the stack makes of a received message, and finding its
// transaction (which must find the transaction the same message opened); then the call
// core's readings outside the user agent: the Replaces header of a transfer and the
// addresses it keeps (From, To, Contact, Refer-To), which print and parse again. Seeds:
// build/fuzz/sip_datagram/seeds (the SIP torture messages among them); dictionary: sip.dict.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <vector>

#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/sal/SalReplaces.h"
#include "voip/signalling/ua/AddressText.h"
#include "voip/signalling/ua/FlowLogEntries.h"
#include "voip/signalling/ua/KeepAliveDatagram.h"
#include "voip/signalling/ua/Osip.h"
#include "voip/signalling/ua/ReceivedMessageCheck.h"
#include "voip/signalling/ua/SdpText.h"
#include "voip/signalling/ua/SipDatagram.h"
#include "voip/signalling/ua/SipWireFormat.h"
#include "voip/signalling/ua/TransactionIndex.h"

namespace {

std::size_t read_headers(const osip_message_t* message) {
    std::size_t sink = 0;
    for (const char* name : {"Expires", "Reason", "Subject", "Event", "Subscription-State",
                             "Min-Expires", "Emodel", "Replaces", "Refer-To"}) {
        const std::string value = ua::header_value(message, name);
        sink += value.size() + ua::unquoted_string(value).size();
    }
    sink += ua::from_tag(message).size() + ua::to_tag(message).size();
    sink += ua::call_id_of(message).size() + ua::cseq_method(message).size();
    sink += static_cast<std::size_t>(ua::cseq_number(message) & 1);
    sink += ua::is_method(message, "INVITE") ? 1 : 0;
    if (const char* branch = ua::top_via_branch(message)) sink += std::strlen(branch);
    for (const osip_from_t* address : {message->from, message->to}) {
        if (address == nullptr) continue;
        char* text = nullptr;
        if (osip_from_to_str(address, &text) == OSIP_SUCCESS && text != nullptr) {
            sink += ua::uri_host_of(text).size() + ua::uri_user_of(text).size();
            osip_free(text);
        }
    }
    osip_contact_t* contact = nullptr;
    if (osip_message_get_contact(message, 0, &contact) >= 0 && contact != nullptr) {
        char* text = nullptr;
        if (osip_contact_to_str(contact, &text) == OSIP_SUCCESS && text != nullptr) {
            sink += ua::uri_host_of(text).size() + ua::uri_user_of(text).size();
            osip_free(text);
        }
    }
    return sink;
}

bool is_sip_address(const CoreAddress& address) {
    const auto scheme = address.scheme();
    return scheme &&
           (strcasecmp(scheme->c_str(), "sip") == 0 || strcasecmp(scheme->c_str(), "sips") == 0);
}

void read_address(const std::string& text, std::size_t& sink) {
    const std::unique_ptr<CoreAddress> address = CoreAddress::parse(text);
    if (!address) return;
    const std::unique_ptr<CoreAddress> copy = address->clone();
    if (!copy || !address->weakEqual(*copy)) __builtin_trap();
    for (const auto& part : {address->displayName(), address->username(), address->domain(),
                             address->scheme(), address->asStringUriOnly()}) {
        if (part) sink += part->size();
    }
    sink += static_cast<std::size_t>(address->port() & 1);
    if (const auto printed = address->asString()) {
        // What we print we read back; a SIP address to the same text and display name
        // (other schemes are taken as libosip2 finds them, '>' and '<' inside included).
        const std::unique_ptr<CoreAddress> again = CoreAddress::parse(*printed);
        if (!again) __builtin_trap();
        if (is_sip_address(*address) &&
            (again->asString() != printed || !again->weakEqual(*address) ||
             again->displayName() != address->displayName())) {
            __builtin_trap();
        }
    }
    copy->clean();
    copy->setDisplayName("\"x\" y");
    if (copy->setPort(5061) != 0) sink += 1;
    if (const auto printed = copy->asString()) {
        sink += printed->size();
        // A display name given with quotes that do not enclose it reads back as given.
        if (is_sip_address(*copy)) {
            const std::unique_ptr<CoreAddress> again = CoreAddress::parse(*printed);
            if (!again || again->displayName() != "\"x\" y") __builtin_trap();
        }
    }
}

std::size_t read_core_helpers(const osip_message_t* message) {
    std::size_t sink = 0;
    if (const auto replaces = SalReplaces::parse(ua::header_value(message, "Replaces"))) {
        if (!replaces->names(replaces->callId(), replaces->toTag(), replaces->fromTag()))
            __builtin_trap();
        sink += replaces->earlyOnly() ? 1 : 0;
    }
    for (const osip_from_t* address : {message->from, message->to}) {
        if (address == nullptr) continue;
        char* text = nullptr;
        if (osip_from_to_str(address, &text) == OSIP_SUCCESS && text != nullptr) {
            read_address(text, sink);
            osip_free(text);
        }
    }
    osip_contact_t* contact = nullptr;
    if (osip_message_get_contact(message, 0, &contact) >= 0 && contact != nullptr) {
        char* text = nullptr;
        if (osip_contact_to_str(contact, &text) == OSIP_SUCCESS && text != nullptr) {
            read_address(text, sink);
            osip_free(text);
        }
    }
    read_address(ua::header_value(message, "Refer-To"), sink);
    return sink;
}

// The index keeps transactions as handles it never follows; any distinct address will do.
void match_transaction(const osip_message_t* message) {
    static char handle;
    auto* transaction = reinterpret_cast<osip_transaction_t*>(&handle);
    ua::TransactionIndex index;
    if (MSG_IS_RESPONSE(message)) {
        index.addClient(transaction, message);
    } else {
        index.addServer(transaction, message);
    }
    const bool found = index.find(message) == transaction;
    if (found != ua::TransactionIndex::indexable(message)) __builtin_trap();
    index.remove(transaction);
    if (index.find(message) != nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ua::osip_library_prepare();
    if (size > ua::wire::kReceiveBufferSize) size = ua::wire::kReceiveBufferSize;
    if (size < ua::wire::kMinSipDatagram) return 0;

    // One buffer for every input, as the stack keeps one.
    static std::vector<std::uint8_t> buffer(ua::wire::kReceiveBufferSize + 1, 0);
    std::memcpy(buffer.data(), data, size);
    std::size_t length = size;
    const ua::SipUnwrapVerdict verdict = ua::sip_datagram_unwrap(buffer.data(), length);
    if (length > size) __builtin_trap();
    buffer[length] = 0;
    if (verdict == ua::SipUnwrapNotDeciphered) return 0;

    const char* text = reinterpret_cast<const char*>(buffer.data());
    const ua::MessageCheck check = ua::check_received_message(std::string_view(text, length));
    if (check.action == ua::MessageCheck::Action::Refuse) {
        const std::string answer =
            ua::refusal_answer(std::string_view(text, length), check.status, check.reason, "t");
        if (ua::check_received_message(answer).action == ua::MessageCheck::Action::Refuse)
            __builtin_trap();  // an answer is never taken for a request
        asm volatile("" : : "r"(ua::refusal_key(std::string_view(text, length)).size()));
        return 0;
    }
    if (check.action == ua::MessageCheck::Action::Drop) return 0;
    if (check.length > length) __builtin_trap();
    length = check.length;
    // The whole text as an SDP body too, so the SDP path gets inputs of its own.
    ua::SdpPtr sdp = ua::parse_sdp(std::string_view(text, length));
    if (sdp && sdp_message_m_media_get(sdp.get(), 0) != nullptr) {
        asm volatile("" : : "r"(sdp_message_m_port_get(sdp.get(), 0)));
    }
    osip_event_t* event = osip_parse(text, length);
    if (event == nullptr) return 0;
    if (event->sip != nullptr) {
        const osip_message_t* message = event->sip;
        std::size_t sink = 0;
        sink += ua::flow_entry_received(message).size();
        sink += ua::flow_entry_sent(message).size();
        sink += ua::flow_trace_received(message).size();
        sink += ua::flow_trace_sent(message).size();
        if (message->from != nullptr) {
            char* from = nullptr;
            if (osip_from_to_str(message->from, &from) == OSIP_SUCCESS && from != nullptr) {
                sink += static_cast<std::size_t>(ua::keepalive_user_id(from) & 1);
                osip_free(from);
            }
        }
        sink += read_headers(message);
        sink += read_core_helpers(message);
        match_transaction(message);
        ua::MessagePtr copy = ua::clone_message(message);
        sink += ua::message_to_text(copy.get()).size();
        asm volatile("" : : "r"(sink));  // keep the work from being optimised away
    }
    osip_event_free(event);
    return 0;
}
