#pragma once
// The records of the address book: people and groups, as plain values. A handle
// (AddressBook) holds them; changes to a record held by a handle are written by its save().
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Assigned by the first save of a record, never reused; kNoRecordId before that.
using RecordId = std::int32_t;
inline constexpr RecordId kNoRecordId = -1;

struct PostalAddress {
    std::string street;
    std::string city;
    std::string state;
    std::string country;
    std::string zip;
    bool operator==(const PostalAddress&) const = default;
};

// One value of a multi-value property: its label (one of the constants of AddressBookLabels
// or free text) and the value.
template <class T>
struct LabeledValue {
    std::string label;
    T value;
    bool operator==(const LabeledValue&) const = default;
};

struct Person {
    RecordId recordId = kNoRecordId;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> firstNamePhonetic;
    std::optional<std::string> lastNamePhonetic;
    std::optional<std::string> nickname;
    std::optional<std::string> organization;
    std::optional<std::string> department;
    std::optional<std::string> jobTitle;
    std::optional<std::string> birthday;  // "YYYY-MM-DD"
    std::vector<LabeledValue<std::string>> emails;
    std::vector<LabeledValue<PostalAddress>> addresses;
    std::vector<LabeledValue<std::string>> phones;
    std::vector<std::uint8_t> imageData;      // empty: no image
    std::vector<std::uint8_t> thumbnailData;  // empty with an image: the image itself serves

    bool hasImage() const { return !imageData.empty(); }
    // The thumbnail, or the full image when none was given.
    const std::vector<std::uint8_t>& thumbnail() const {
        return thumbnailData.empty() ? imageData : thumbnailData;
    }
    bool operator==(const Person&) const = default;
};

struct Group {
    RecordId recordId = kNoRecordId;
    std::string name;
    std::vector<RecordId> members;  // people's record ids, in the order they were added
    bool operator==(const Group&) const = default;
};

} // namespace platform
