/*
 * Reads and writes a file's bytes whole, in binary mode so no line ends are translated.
 */
#include "tests/support/FileBytes.h"

#include <fstream>
#include <iterator>

namespace netphone::test {

std::string readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    // Truncation drops any old tail longer than the new bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace netphone::test
