#pragma once
// The daily check-in request (common interface "appserver"/"checkin", request type 27): the
// business text written with a JSON writer in the order brandid, uid, pwd (lower-case MD5 of
// the password), sign_mode "normal", v, pv, and the information dictionary around it.
#include "platform/foundation/Value.h"

#include <string>

namespace check_in {

std::string bizText(const std::string& userId, const std::string& password);
platform::Value requestInfo(const std::string& bizText);

}  // namespace check_in
