/*
 * Converts friend records to and from "friend_<index>" sections of a CoreConfig. Reading builds
 * the friend from its address first and then lays the stored policy, subscribe flag and reference
 * key over the address defaults. Writing sets or removes each key, and writing the whole list
 * clears the section that follows the last friend.
 */
#include "voip/signalling/presence/CoreFriendConfig.h"

#include <string>

#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/core/CoreConfig.h"
#include "voip/signalling/presence/CoreSubscribePolicy.h"
#include "voip/signalling/sal/CoreLog.h"

namespace {

// For example, index 3 gives "friend_3".
std::string section_name(int index) { return "friend_" + std::to_string(index); }

}  // namespace

std::unique_ptr<CoreFriend> core_friend_new_with_addr(const char* address) {
    std::unique_ptr<CoreAddress> parsed = address ? core_address_new(address) : nullptr;
    if (!parsed) {
        core_error("Cannot create friend for address [%s]", address ? address : "null");
        return nullptr;
    }
    auto fr = std::make_unique<CoreFriend>(core_friend_defaults_for_address());
    // Parameters are stripped before the address is stored, so lookups compare bare addresses.
    parsed->clean();
    fr->uri = std::move(parsed);
    return fr;
}

std::unique_ptr<CoreFriend> core_friend_new_from_config_file(const CoreConfig* config, int index) {
    if (!config) return nullptr;
    const std::string section = section_name(index);
    if (!config->hasSection(section)) return nullptr;
    const std::string* url = config->find(section, "url");
    if (!url) return nullptr;
    // Building through core_friend_new_with_addr gives the address defaults. The keys below then
    // override them; a missing subscribe key reads as 0, so such a friend does not subscribe even
    // though the defaults would.
    auto fr = core_friend_new_with_addr(url->c_str());
    if (!fr) return nullptr;
    fr->pol = core_subscribe_policy_read(config->find(section, "pol"));
    fr->subscribe = core_config_get_int(config, section.c_str(), "subscribe", 0) != 0;
    if (const std::string* refkey = config->find(section, "refkey")) fr->refkey = *refkey;
    return fr;
}

void core_friend_write_to_config_file(CoreConfig* config, const CoreFriend* fr, int index) {
    if (!config) return;
    const std::string section = section_name(index);
    if (!fr) {
        config->cleanSection(section);
        return;
    }
    // A friend without an address writes no url but still writes its policy and subscribe flag.
    if (fr->uri) {
        const auto text = fr->uri->asString();
        // Returning here leaves every key already in the section untouched.
        if (!text) return;
        config->set(section, "url", *text);
    }
    config->set(section, "pol", core_subscribe_policy_to_string(fr->pol));
    config->set(section, "subscribe", fr->subscribe ? "1" : "0");
    if (fr->refkey) {
        config->set(section, "refkey", *fr->refkey);
    } else {
        config->remove(section, "refkey");
    }
}

void core_friends_write_config(CoreConfig* config,
                               const std::vector<std::shared_ptr<CoreFriend>>& friends) {
    int index = 0;
    // For a two-friend list this writes friend_0 and friend_1 and then clears friend_2.
    for (const auto& fr : friends) core_friend_write_to_config_file(config, fr.get(), index++);
    core_friend_write_to_config_file(config, nullptr, index);
}

void core_friend_set_ref_key(CoreFriend& fr, const char* key) {
    if (key) {
        fr.refkey = key;
    } else {
        fr.refkey.reset();
    }
}

void core_friend_set_inc_subscribe_policy(CoreFriend& fr, CoreSubscribePolicy policy) {
    fr.pol = policy;
}
