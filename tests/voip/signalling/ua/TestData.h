#pragma once
// Reads fixture files from tests/data: NETPHONE_TEST_DATA when the runner sets it, else the
// folder the build was configured with.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ua_test {

inline std::string test_data_path(const std::string& relative) {
    const char* root = std::getenv("NETPHONE_TEST_DATA");
    return std::string(root != nullptr && *root != '\0' ? root : UA_TEST_DATA_DIR) + "/" + relative;
}

inline std::vector<std::uint8_t> read_fixture(const std::string& relative) {
    std::ifstream file(test_data_path(relative), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>());
}

inline std::string read_fixture_text(const std::string& relative) {
    const std::vector<std::uint8_t> bytes = read_fixture(relative);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace ua_test
