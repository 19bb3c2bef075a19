#pragma once
// Names of the settings the core services write and read. Screens name their own keys.
namespace setting_key {

// Seeded from the client configuration at every start.
inline constexpr char kAppStoreId[] = "kAppStoreId";
inline constexpr char kServerAddress[] = "kServerAddress";
inline constexpr char kInvite[] = "kInvite";
inline constexpr char kVersion[] = "kVersion";
inline constexpr char kPhoneType[] = "kPhoneType";
inline constexpr char kBrandid[] = "kBrandid";
inline constexpr char kPublicKey[] = "kPublicKey";
inline constexpr char pay_source[] = "pay_source";
inline constexpr char pay_type[] = "pay_type";

// Account.
inline constexpr char zqid[] = "zqid";
inline constexpr char zqpsw[] = "zqpsw";  // kept in the secret store, never in the defaults
inline constexpr char countrycode[] = "countrycode";
inline constexpr char countryname[] = "countryname";
inline constexpr char voip[] = "voip";
inline constexpr char voipPort[] = "voipPort";
inline constexpr char awar_count[] = "awar_count";
inline constexpr char sms_info[] = "sms_info";
inline constexpr char pay_info[] = "pay_info";
inline constexpr char favourable_info[] = "favourable_info";
inline constexpr char favourable_info_read[] = "favourable_info_read";
inline constexpr char customserver_phone[] = "customserver_phone";
inline constexpr char customserver_qq[] = "customserver_qq";
inline constexpr char DATA_STORE_CUSTOMSERVER_WEB[] = "DATA_STORE_CUSTOMSERVER_WEB";
inline constexpr char DATA_STORE_CUSTOMSERVER_PCWEB[] = "DATA_STORE_CUSTOMSERVER_PCWEB";

}  // namespace setting_key
