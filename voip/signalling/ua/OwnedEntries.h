#pragma once
// Lookups over the user agent's tables of calls and subscriptions: maps from an id to the
// entry they own. Each returns the entry or nullptr; none keeps the pointer past a change
// of the map.
#include <memory>

namespace ua {

template <class OwnedMap>
using owned_entry_t = typename OwnedMap::mapped_type::element_type;

template <class OwnedMap, class Predicate>
owned_entry_t<OwnedMap>* find_owned_if(OwnedMap& entries, Predicate matches) {
    for (auto& [id, entry] : entries) {
        if (matches(*entry)) return entry.get();
    }
    return nullptr;
}

template <class OwnedMap>
owned_entry_t<OwnedMap>* find_owned(OwnedMap& entries, int id) {
    const auto found = entries.find(id);
    return found == entries.end() ? nullptr : found->second.get();
}

// The entry whose dialog has this id; entries without a dialog yet never match.
template <class OwnedMap>
owned_entry_t<OwnedMap>* find_owned_by_dialog(OwnedMap& entries, int did) {
    return find_owned_if(entries, [did](const auto& entry) {
        return entry.dialog && entry.dialog->id() == did;
    });
}

}  // namespace ua
