#pragma once
// The information dictionary of the feedback request (type 21): the account, the MD5 of its
// password and the feedback text percent-escaped as UTF-8. Every feedback form sends it.
#include "platform/foundation/Value.h"

#include <string>

namespace suggestion_request {

platform::Value info(const std::string& account, const std::string& password, const std::string& content);

}  // namespace suggestion_request
