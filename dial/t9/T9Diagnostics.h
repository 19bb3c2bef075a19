#pragma once
// Consistency reports of the T9 search: a record that breaks an invariant is skipped and told
// to the log, never to the caller.
#include <string>

namespace t9 {
void diagnostic(const std::string& text);
}
