#include "tests/support/TestProcessFolder.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace netphone::test {

void TestProcessFolder::install() {
    // A static: removed at exit() as well as after main returns, after everything built since.
    static const TestProcessFolder folder;
}

TestProcessFolder::TestProcessFolder() : folder_(makeFolder()), owner_(::getpid()) {
    if (folder_.empty()) return;  // the tests use the temporary folder as it is
    ::setenv("TMPDIR", folder_.c_str(), 1);
    giveRuntimeFolder(folder_);
}

TestProcessFolder::~TestProcessFolder() {
    if (folder_.empty() || ::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::filesystem::path TestProcessFolder::makeFolder() {
    std::error_code error;
    const auto temp = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::string pattern = (temp / "netphone-tests-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

void TestProcessFolder::giveRuntimeFolder(const std::filesystem::path& folder) {
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    if (given && *given) return;
    // Qt takes a runtime folder only when its owner alone may use it.
    const auto runtime = folder / "runtime";
    if (::mkdir(runtime.c_str(), 0700) != 0) return;
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

}  // namespace netphone::test
