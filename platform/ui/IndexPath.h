#pragma once
// A row's place in a table: its section and its row within the section.
#include <compare>
#include <string>

namespace platform::ui {

struct IndexPath {
    int section = 0;
    int row = 0;

    // The phone toolkit names the row first.
    static IndexPath indexPathForRow(int row, int section) { return {section, row}; }

    std::string toString() const {
        return "[" + std::to_string(section) + "," + std::to_string(row) + "]";
    }
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

}  // namespace platform::ui
