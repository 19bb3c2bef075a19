#pragma once
// The settings work of the launch sequence, without screens: the client configuration copied
// from the bundle, the order addresses and session id kept from the first run on, the SIM
// card's country, the account country, the first-run defaults and the credential checks that
// decide which windows open.
#include <optional>
#include <string>

namespace platform {
class Bundle;
}

namespace launch {

// Setting names the launch writes besides those of the core services.
inline constexpr char update_version[] = "update_version";
inline constexpr char product_id_url[] = "product_id_url";
inline constexpr char charge_record_url[] = "charge_record_url";
inline constexpr char hideFunctionForApp[] = "hideFunctionForApp";
inline constexpr char sid[] = "sid";
inline constexpr char isFirstLoad[] = "isFirstLoad";
inline constexpr char displayPhoneSet[] = "displayPhoneSet";
inline constexpr char sms_tip_title[] = "sms_tip_title";
inline constexpr char sms_tip_content[] = "sms_tip_content";
inline constexpr char autoBackupContact[] = "autoBackupContact";

// Keys of the client configuration file read here (the kits' account values live there, not
// in code).
inline constexpr char kCustomServerPhone[] = "kCustomServerPhone";
inline constexpr char kCustomServerQQ[] = "kCustomServerQQ";
inline constexpr char kAnalyticsAppKey[] = "kAnalyticsAppKey";
inline constexpr char kMessagingAppId[] = "kMessagingAppId";

// The order server: the API server's host on this port.
inline constexpr int kOrderServerPort = 8080;
inline constexpr char kGoodsInfoPath[] = "/orders/recharge/pay/goodsinfo.php";
inline constexpr char kReceiptPath[] = "/orders/recharge/pay/iphoneorders.php";

// The operator's servers a run names instead of the configuration's (the program's --server,
// --contact-backup and --social): each carries the configured addresses on the server it
// replaces.
struct ServerAddresses {
    std::optional<std::string> api;            // the configuration's kServerAddress
    std::optional<std::string> contactBackup;  // its kContactBackupAddress
    std::optional<std::string> social;         // the server of its kSinaWeiboAddress
};

// Seeds the settings store from the bundle (kVersion, the configuration copy, the customer
// service values, the order addresses and sid when absent). A missing or broken configuration
// file leaves its settings absent; the launch goes on. `servers` replace the file's.
void initClientConfigure(const platform::Bundle& bundle, const ServerAddresses& servers = {});

// The host of an address such as "http://host:port/path"; nullopt when there is none.
std::optional<std::string> hostOfAddress(const std::string& address);

// 1 China ("460"), 2 USA ("310", "311", "316"), 0 anything else or no SIM.
int mccCountryOf(const std::string& mobileCountryCode);
int currentMccCountry();

// The stored country when both code and name are present, else +86/中国 for a Chinese SIM
// and +1/美国 otherwise.
void setAccountCountry(int mccCountry);

bool isFirstRun();
// Marks the first run done and writes the first-run texts and flags.
void storeFirstRunDefaults();

// No usable credentials: the user id or the password absent, or the user id empty.
bool needsRegistration();
// Both absent (not merely empty): a fresh installation, whose contacts are backed up
// automatically once an account exists.
bool credentialsNeverStored();

// A configuration value of the bundle's file (the kits' keys); empty when absent.
std::string configurationFileText(const platform::Bundle& bundle, const std::string& key);

}  // namespace launch
