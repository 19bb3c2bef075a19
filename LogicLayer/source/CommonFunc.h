#pragma once
// The settings store of the whole client (texts, values and flags in the user defaults, each
// write flushed at once), the copy of the client configuration into it at start-up, and small
// device and text facts many screens need. Class operations only.
//
// "Nothing" is an empty key or std::nullopt / a null Value. Writes with an empty key are
// dropped; a null value removes the entry. The account password (`zqpsw`) is kept in the
// secret store, never in the defaults file; every operation here routes it there.
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Bundle;
}

class CommonFunc {
public:
    using Bytes = std::vector<std::uint8_t>;

    // --- Settings -------------------------------------------------------------------------
    // The stored text (a stored number reads as its decimal text); nullopt when the key is
    // empty, absent, or holds an array, dictionary or bytes.
    static std::optional<std::string> GetLocalDataString(std::string_view key);
    // The same, with an empty text for everything GetLocalDataString answers nullopt to.
    static std::string GetLocalDataText(std::string_view key);
    // Stores the text (nullopt removes the entry) and synchronises. False when the key is
    // empty or the store could not be written.
    static bool SetLocalDataString(const std::optional<std::string>& value, std::string_view key);

    // Any value; a null Value when the key is empty or absent.
    static platform::Value GetLocalDataValue(std::string_view key);
    // Stores the value (null removes) and synchronises. False for an empty key, a write
    // failure, or a secret setting given something other than text or a number.
    static bool SetLocalDataValue(const platform::Value& value, std::string_view key);

    // While one is alive, the settings this thread stores are written to the settings file
    // once, when the outermost one ends, instead of once each (the file is replaced whole, so
    // a launch storing dozens of settings rewrote and flushed it dozens of times before its
    // first frame). Meanwhile they read back at once and the setters answer as if written; a
    // failed write is logged when the batch ends. The password, kept in the secret store, is
    // written at once as before. Nests; one thread only.
    class SettingsBatch {
    public:
        SettingsBatch();
        ~SettingsBatch();
        SettingsBatch(const SettingsBatch&) = delete;
        SettingsBatch& operator=(const SettingsBatch&) = delete;
    };

    // False for an empty or absent key.
    static bool GetLocalDataBoolen(std::string_view key);
    static bool SetLocalDataBoolen(bool flag, std::string_view key);

    // True for the settings kept in the secret store (the account password).
    static bool IsSecretSetting(std::string_view key);

    // Copies the client configuration into the settings, in this order: kAppStoreId,
    // kServerAddress, kInvite (only while the stored one is empty or absent, so a code the
    // server assigned later survives restarts), kVersion, kPhoneType, kBrandid, kPublicKey,
    // pay_source, pay_type. A key missing from the dictionary removes the setting.
    static void setClientConfigureData(const platform::Value& configuration);

    // The dictionary setClientConfigureData expects, built from the bundle's
    // "vasoClientConfigureFile" (keys under their setting names, or the file names kAppleID,
    // URL_HTTP_REQUEST, PUBLIC_KEY, kPaySource, kPayType) and the bundle version as kVersion.
    // Keys missing from the file are left out. nullopt when the file is missing or malformed.
    static std::optional<platform::Value> clientConfigureFromBundle();
    static std::optional<platform::Value> clientConfigureFromBundle(const platform::Bundle& bundle);

    // --- Facts and helpers ----------------------------------------------------------------
    // 1 Wi-Fi (even when another route exists), 2 another route to the internet, 0 none.
    static int GetCurrentPhoneNetType();

    // Hardware address of the device's identifying interface as "%02X:%02X:..."; nullopt
    // (with a log line) when there is none.
    static std::optional<std::string> getMacAddress();

    // Model name for the device's machine identifier; "Unknown" for identifiers not in the
    // table ("x86_64" and "i386" are "Simulator").
    static std::string platformString();
    static std::string platformString(std::string_view machineIdentifier);

    // Relative time text for a local-time stamp "yyyy-MM-dd HH:mm:ss": "HH:mm" within today,
    // "昨天" for yesterday, "M月d日" otherwise; nullopt when the stamp cannot be parsed.
    static std::optional<std::string> intervalSinceNow(std::string_view stamp);

    // True when any character of the UTF-8 text lies in U+4E00..U+9FFF.
    static bool IsContainChinese(std::string_view text);
    // True for optional leading white space, an optional sign and at least one digit, with
    // nothing after.
    static bool IsNSStringPureInt(std::string_view text);

    // Two upper-case hex digits per byte, high nibble first; nullopt for null bytes.
    static std::optional<std::string> ByteToHex(const std::uint8_t* bytes, std::size_t length);
    static std::string ByteToHex(const Bytes& bytes);
    // Bytes of upper-case hex text (digits 0-9 and A-F only); nullopt for null, empty or
    // odd-length text or any other character.
    static std::optional<Bytes> HexToByte(const char* hex);
    static std::optional<Bytes> HexToByte(std::string_view hex);

    CommonFunc() = delete;
};
