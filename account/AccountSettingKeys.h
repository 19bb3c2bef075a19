#pragma once
// Settings the account screens write besides the core services' own (setting_key).
namespace account_key {

inline constexpr char phone[] = "phone";
inline constexpr char email[] = "email";
inline constexpr char first[] = "first";
inline constexpr char show_tip_modify_password[] = "show_tip_modify_password";
inline constexpr char callType[] = "callType";
inline constexpr char invited_flag[] = "invited_flag";
inline constexpr char invited_way[] = "invited_way";

}  // namespace account_key
