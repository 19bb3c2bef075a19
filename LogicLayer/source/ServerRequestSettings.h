#pragma once
// What every server request reads from the settings store at the moment it is built: the API
// server's address, client version, phone type, brand, invite code, the signing key, the
// network mode and the device model. The common-interface secret, the number service's key
// and address and the store lookup address are settings too; while the settings store has no
// value for them they come from the client configuration in the bundle.
#include <string>
#include <string_view>

struct ServerRequestSettings {
    std::string serverAddress;          // kServerAddress
    std::string version;                // kVersion
    std::string phoneType;              // kPhoneType
    std::string brandId;                // kBrandid
    std::string invite;                 // kInvite
    std::string publicKey;              // kPublicKey: signing key and RC4 key
    std::string appStoreId;             // kAppStoreId
    std::string appSignSecret;          // kAppSignSecret: signs common-interface POSTs
    std::string numberServiceKey;       // kNumberServiceKey: signs the number-service request
    std::string numberServiceAddress;   // kNumberServiceAddress
    std::string appStoreLookupAddress;  // kAppStoreLookupAddress, ends with "/"
    std::string netMode;                // "wifi" on Wi-Fi, else "2g"
    std::string deviceType;             // model name, unescaped

    static ServerRequestSettings current();
    // The setting's text when it is stored and non-empty, else the client configuration's.
    static std::string configurationValue(std::string_view key);
};
