/*
 * Stores into a parameter dictionary only when the key is non-empty and the object non-null;
 * otherwise it returns false and leaves the target untouched.
 */
#include "LogicLayer/source/CustomSetObject.h"

#include <string>

bool customSetObject(platform::Value::Dictionary& dictionary, std::string_view key,
                     const platform::Value& object) {
    if (key.empty() || object.isNull()) return false;
    dictionary[std::string(key)] = object;
    return true;
}

bool customSetObject(platform::Value& dictionary, std::string_view key,
                     const platform::Value& object) {
    if (key.empty() || object.isNull()) return false;
    // A null Value passes this check and is left to set to become a dictionary; any other kind of
    // value is refused.
    if (!dictionary.isNull() && !dictionary.isDictionary()) return false;
    return dictionary.set(std::string(key), object);
}
