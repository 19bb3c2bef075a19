/*
 * Keeps a process-wide list of SipSetup descriptors that it does not own, in a lazily built static
 * guarded by one mutex. Registration skips a pointer that is already listed. Lookup matches names
 * ignoring case and runs a descriptor's init hook the first time it is found. Unregistering runs
 * exit only for descriptors that were initialized, resets their flag and empties the list, so a
 * later lookup after registering again runs init again.
 */
#include "voip/signalling/core/SipSetupRegistry.h"

#include "voip/signalling/core/SipLogin.h"
#include "voip/signalling/sal/CoreLog.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<SipSetup*> setups;
};

Registry& registry() {
    // A function-local static is built on first use, and that first build is thread-safe.
    static Registry instance;
    return instance;
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    // The four-iterator std::equal also compares lengths, so "sip" does not match "SipLogin". Each
    // char is cast to unsigned char because std::tolower is undefined for negative values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

void sip_setup_register(SipSetup& setup) {
    std::lock_guard lock(registry().mutex);
    auto& setups = registry().setups;
    // Duplicates are found by pointer identity, so registering the same descriptor twice adds it
    // once.
    if (std::find(setups.begin(), setups.end(), &setup) == setups.end()) {
        setups.push_back(&setup);
    }
}

void sip_setup_register_all() { sip_setup_register(sip_login_setup()); }

SipSetup* sip_setup_lookup(const char* type) {
    // A null type is compared as an empty name.
    const std::string_view name = type != nullptr ? type : "";
    std::lock_guard lock(registry().mutex);
    for (SipSetup* setup : registry().setups) {
        if (!same_name_ignoring_case(setup->name, name)) continue;
        if (!setup->initialized) {
            // The flag is set even when no init hook exists. The init hook runs while the registry
            // mutex is held.
            if (setup->init) setup->init();
            setup->initialized = true;
            if (setup->capabilities == 0) {
                core_error("%s SipSetup isn't capable of anything ?", setup->name.c_str());
            }
        }
        return setup;
    }
    // %.*s is used because a string_view need not be null-terminated.
    core_warning("no %.*s setup manager declared.", static_cast<int>(name.size()), name.data());
    return nullptr;
}

void sip_setup_unregister_all() {
    std::lock_guard lock(registry().mutex);
    for (SipSetup* setup : registry().setups) {
        if (!setup->initialized) continue;
        if (setup->exit) setup->exit();
        setup->initialized = false;
    }
    registry().setups.clear();
}
