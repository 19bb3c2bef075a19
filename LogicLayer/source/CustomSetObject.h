#pragma once
// The nil-safe setter request builders fill parameter dictionaries with: a value that is
// nothing (or an empty key) leaves the dictionary as it was, so no caller tests each value.
#include "platform/foundation/Value.h"

#include <string_view>

// Stores the object under the key when the key is not empty and the object is not null.
// Returns whether it stored; nothing is ever removed.
bool customSetObject(platform::Value::Dictionary& dictionary, std::string_view key,
                     const platform::Value& object);
// The same on a Value; a null Value becomes a dictionary on the first store. False (and no
// change) when the Value holds something other than a dictionary.
bool customSetObject(platform::Value& dictionary, std::string_view key,
                     const platform::Value& object);
