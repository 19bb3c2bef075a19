#pragma once
// Text placed inside XML or HTML, in element content or a quoted attribute value: the five
// characters with a meaning in markup written as their entity references, so a value can never
// close an element or an attribute nor start a tag of its own.
#include <string>
#include <string_view>

namespace platform {

std::string markupEscaped(std::string_view text);

}  // namespace platform
