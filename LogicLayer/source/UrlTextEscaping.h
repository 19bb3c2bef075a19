#pragma once
// Percent-escaping of texts that travel in a URL query or a form body: every UTF-8 byte
// except letters, digits, "-", ".", "_", "~" and the ASCII apostrophe becomes "%XX" (upper-
// case hex). That is the escape set the API server has always been sent (everything that may
// not stand in a URL, plus ":/?#[]@!$&’()*+,;="), with "%" itself escaped as well so the
// server decodes exactly the original text.
#include <string>
#include <string_view>

namespace url_text {

std::string percentEscape(std::string_view text);

// For a text the caller may already have escaped with percentEscape: valid "%XX" sequences
// and the characters percentEscape leaves alone stay as they are, everything else is escaped.
// An already escaped text passes unchanged; a raw "&", "=" or "#" can never end up in the URL.
std::string percentEscapeUnlessEscaped(std::string_view text);

} // namespace url_text
