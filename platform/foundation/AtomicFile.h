#pragma once
// Whole-file reads and crash-safe replacement for the stores kept in the sandbox. A replaced
// file is either the old or the new content after a crash or power loss, never a mix.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

class AtomicFile {
public:
    enum class ReadResult { Ok, Missing, Failed };
    using Bytes = std::vector<std::uint8_t>;

    static ReadResult read(const std::filesystem::path& file, Bytes& out, std::string& error);
    // Writes a temporary file beside `file` with exactly `mode`, fsyncs it, renames it over
    // `file` and fsyncs the folder. On failure the old file is untouched and false returned.
    static bool write(const std::filesystem::path& file, const Bytes& bytes, mode_t mode,
                      std::string& error);
    // Renames an unusable file to "<file>.corrupt-<local time>" (with "-2", "-3", ... when
    // taken), keeping its bytes for inspection. nullopt (and `error`) when it cannot be moved.
    static std::optional<std::filesystem::path> setAside(const std::filesystem::path& file,
                                                         std::string& error);
    // Removes the temporary files that a write of `file` left when the process was killed
    // before its rename ("<file>.tmp-XXXXXX"); the number removed. Only for a store's start,
    // while no write of it runs.
    static int removeLeftovers(const std::filesystem::path& file);
};

}  // namespace platform
