#include "voip/signalling/ua/Osip.h"

#include <cstdarg>
#include <mutex>
#include <string>

namespace ua {

namespace {

// libosip2 prints its internal diagnostics to stdout unless told otherwise; the stack traces
// what matters itself, so these are dropped.
void discard_osip_trace(const char*, int, osip_trace_level_t, const char*, va_list) {}

} // namespace

void osip_library_prepare() {
    static std::once_flag once;
    std::call_once(once, [] {
        // osip_init builds the parser tables the first time it runs in the process and leaves
        // them alone while any context lives; a bare parser_init would rebuild them under the
        // feet of threads already parsing. One context kept for the process's life makes this
        // the only build, whoever creates stacks later.
        static osip_t* tables_keeper = nullptr;
        if (osip_init(&tables_keeper) != OSIP_SUCCESS) parser_init();
        osip_trace_initialize_func(OSIP_FATAL, &discard_osip_trace);
        for (int level = 0; level < END_TRACE_LEVEL; ++level) {
            osip_trace_disable_level(static_cast<osip_trace_level_t>(level));
        }
    });
}

MessagePtr clone_message(const osip_message_t* message) {
    if (message == nullptr) return {};
    osip_message_t* copy = nullptr;
    if (osip_message_clone(message, &copy) != OSIP_SUCCESS) return {};
    return MessagePtr(copy);
}

MessagePtr parse_message(const char* text, std::size_t length) {
    osip_library_prepare();
    osip_message_t* message = nullptr;
    if (osip_message_init(&message) != OSIP_SUCCESS) return {};
    MessagePtr owned(message);
    if (osip_message_parse(message, text, length) != OSIP_SUCCESS) return {};
    return owned;
}

std::string message_to_text(const osip_message_t* message) {
    if (message == nullptr) return {};
    char* text = nullptr;
    std::size_t length = 0;
    if (osip_message_to_str(const_cast<osip_message_t*>(message), &text, &length) !=
            OSIP_SUCCESS ||
        text == nullptr) {
        return {};
    }
    std::string result(text, length);
    osip_free(text);
    return result;
}

} // namespace ua
