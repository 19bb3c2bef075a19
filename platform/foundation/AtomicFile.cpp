/*
 * Reads, replaces and sets aside files on POSIX. write goes through a temporary sibling made by
 * mkostemp: set the mode, write the content and fsync, then close and rename over the target, then
 * fsync the folder. Readers therefore see either the old file or the whole new one.
 * removeLeftovers deletes temporaries left by writes that failed before their rename. setAside
 * renames a damaged file out of the way under a timestamped name.
 */
#include "platform/foundation/AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string describe(const char* what, const std::filesystem::path& path) {
    // Reads errno, so it must be called right after the failing call, before anything else can
    // change errno.
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close (a late write error) can be reported.
    bool close() {
        const int fd = fd_;
        // fd_ is cleared first so the destructor does not close the descriptor a second time.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string localTimeStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    // Year, month and day, then hour, minute and second in local time: 15 characters.
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

}  // namespace

AtomicFile::ReadResult AtomicFile::read(const std::filesystem::path& file, Bytes& out,
                                        std::string& error) {
    out.clear();
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // A file that does not exist is reported as Missing, not Failed, and out is already empty.
        if (errno == ENOENT) return ReadResult::Missing;
        error = describe("cannot open", file);
        return ReadResult::Failed;
    }
    std::uint8_t buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // After a read error, out keeps the bytes read so far.
            error = describe("cannot read", file);
            return ReadResult::Failed;
        }
        if (n == 0) return ReadResult::Ok;
        out.insert(out.end(), buffer, buffer + n);
    }
}

namespace {
constexpr std::string_view kTemporarySuffix = ".tmp-XXXXXX";
}  // namespace

int AtomicFile::removeLeftovers(const std::filesystem::path& file) {
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const std::string prefix = file.filename().string() + ".tmp-";
    // mkostemp replaces the six X's with six characters, so a leftover's name is exactly the file
    // name's length plus the suffix's length.
    const std::size_t nameSize = file.filename().string().size() + kTemporarySuffix.size();
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != nameSize || name.compare(0, prefix.size(), prefix) != 0) continue;
        // Directories and symbolic links are skipped, and errors from the listing or a removal are
        // ignored.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        std::error_code removeError;
        if (std::filesystem::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

bool AtomicFile::write(const std::filesystem::path& file, const Bytes& bytes, mode_t mode,
                       std::string& error) {
    std::string temporary = file.string() + std::string(kTemporarySuffix);
    // The temporary sits in the target's folder, so the rename stays on one filesystem and
    // replaces the file in a single step.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        error = describe("cannot create a file beside", file);
        return false;
    }
    // fchmod applies the requested mode, since mkostemp creates the file readable only by its
    // owner.
    const bool written = ::fchmod(fd.get(), mode) == 0 &&
                         writeAll(fd.get(), bytes.data(), bytes.size()) &&
                         ::fsync(fd.get()) == 0;
    // Close is checked because it can report a late write error. On any failure the temporary is
    // removed and the original file stays as it was.
    if (!written || !fd.close() || ::rename(temporary.c_str(), file.c_str()) != 0) {
        error = describe("cannot replace", file);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename is only durable once the folder is flushed too. The new content is in place
    // already, so a failure here is no reason to report the write as failed.
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return true;
}

std::optional<std::filesystem::path> AtomicFile::setAside(const std::filesystem::path& file,
                                                          std::string& error) {
    const std::string base = file.string() + ".corrupt-" + localTimeStamp();
    std::filesystem::path target = base;
    std::error_code ec;
    // If the name is already taken, -2, -3 and so on are appended until a free one is found.
    for (int n = 2; std::filesystem::exists(target, ec); ++n)
        target = base + "-" + std::to_string(n);
    if (::rename(file.c_str(), target.c_str()) != 0) {
        error = describe("cannot move aside", file);
        return std::nullopt;
    }
    return target;
}

}  // namespace platform
