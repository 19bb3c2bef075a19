#pragma once
// A file's bytes as they stand on disk, read and written whole, for tests that look into or
// damage the files the code under test keeps.
#include <filesystem>
#include <string>

namespace netphone::test {

// The whole file; empty when it cannot be read.
std::string readFileBytes(const std::filesystem::path& path);
// Replaces the file's content with the bytes.
void writeFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace netphone::test
