#pragma once
// libosip2 with the system headers its own headers assume, and owning handles for its
// objects.
#include <sys/time.h>
#include <sys/types.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include <osip2/osip.h>
#include <osip2/osip_dialog.h>
#include <osipparser2/osip_md5.h>
#include <osipparser2/osip_parser.h>
#include <osipparser2/sdp_message.h>

namespace ua {

struct MessageDeleter {
    void operator()(osip_message_t* message) const { osip_message_free(message); }
};
// A SIP message owned by its holder.
using MessagePtr = std::unique_ptr<osip_message_t, MessageDeleter>;

// Copy of a message, or null when there is none or it cannot be copied.
MessagePtr clone_message(const osip_message_t* message);

// Parses a SIP message; null when the text is not one.
MessagePtr parse_message(const char* text, std::size_t length);

// The message as text; empty when it cannot be rendered.
std::string message_to_text(const osip_message_t* message);

// Makes the parser ready and routes libosip2's own trace output away from stdout. Safe to
// call any number of times, from any thread.
void osip_library_prepare();

} // namespace ua
