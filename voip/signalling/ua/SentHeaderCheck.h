#pragma once
// What a user agent checks on a request of its own before it leaves: no header value holds a
// line break, whatever built it. A CR or LF in a value would end the header there and start
// lines its writer chose (a Route the server obeys, a second Content-Length), with the
// subscriber's own credentials on them. A NUL cannot be held in the parser's C strings: a
// text that carried one was cut where it was copied, so the texts taken from outside are
// checked for it where they come in.
#include <osipparser2/osip_message.h>

namespace ua {

// Whether a header of the message holds a CR or LF in its name or value: its generic
// headers (every header set by name) and the name-addresses outside text reaches (From, To,
// Contact).
bool headers_break_lines(const osip_message_t* message);

}  // namespace ua
