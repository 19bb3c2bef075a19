/*
 * Builds credentials from texts or from a configuration section named by index, copies them and
 * writes them back, keeping empty texts absent in both directions.
 */
#include "voip/signalling/core/CoreAuthInfo.h"

#include "voip/signalling/core/CoreConfig.h"

namespace {

// Maps none and an empty text alike to absent, so "" and nullptr give the same credential.
std::optional<std::string> present(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    return std::string(text);
}

const char* core_auth_info_text_or_null(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

} // namespace

CoreAuthInfo::CoreAuthInfo(const char* username, const char* userid, const char* passwd,
                           const char* ha1, const char* realm)
    : username(present(username)), realm(present(realm)), userid(present(userid)) {
    // The secrets stay empty rather than absent when none or an empty text is given.
    if (passwd != nullptr && *passwd != '\0') this->passwd.assign(passwd);
    if (ha1 != nullptr && *ha1 != '\0') this->ha1.assign(ha1);
}

// Only the five texts pass through the constructor, so usecount, lastUseTime and works start
// fresh. Empty secrets arrive as empty texts and stay empty.
std::unique_ptr<CoreAuthInfo> CoreAuthInfo::cloneCredentials() const {
    return std::make_unique<CoreAuthInfo>(core_auth_info_text_or_null(username), core_auth_info_text_or_null(userid),
                                          passwd.c_str(), ha1.c_str(), core_auth_info_text_or_null(realm));
}

std::unique_ptr<CoreAuthInfo> core_auth_info_new(const char* username, const char* userid,
                                                 const char* passwd, const char* ha1,
                                                 const char* realm) {
    return std::make_unique<CoreAuthInfo>(username, userid, passwd, ha1, realm);
}

std::string core_auth_info_section_name(int index) {
    return "auth_info_" + std::to_string(index);
}

std::unique_ptr<CoreAuthInfo> core_auth_info_new_from_config_file(const CoreConfig* config,
                                                                  int index) {
    const std::string section = core_auth_info_section_name(index);
    // A missing section gives nullptr. A missing key comes back as nullptr and leaves that field
    // absent.
    if (core_config_has_section(config, section.c_str()) == 0) return nullptr;
    const auto get = [&](const char* key) {
        return core_config_get_string(config, section.c_str(), key, nullptr);
    };
    return core_auth_info_new(get("username"), get("userid"), get("passwd"), get("ha1"),
                              get("realm"));
}

void core_auth_info_write_config(CoreConfig* config, const CoreAuthInfo* info, int index) {
    const std::string section = core_auth_info_section_name(index);
    // Cleaning first drops keys of an earlier credential at this index that the new one lacks.
    // With no credential, the section is just left cleared.
    core_config_clean_section(config, section.c_str());
    if (info == nullptr) return;
    const auto put = [&](const char* key, const char* value) {
        // Absent fields are skipped, so they are not written as empty keys.
        if (value != nullptr) core_config_set_string(config, section.c_str(), key, value);
    };
    put("username", core_auth_info_text_or_null(info->username));
    put("userid", core_auth_info_text_or_null(info->userid));
    put("passwd", info->passwd.c_str());
    put("ha1", info->ha1.c_str());
    put("realm", core_auth_info_text_or_null(info->realm));
}
