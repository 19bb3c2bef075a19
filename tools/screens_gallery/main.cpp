// screens_gallery [--out DIR]
//     writes a PNG of every screen of the client, on the 320x480 and on the 320x568 screen, into
//     DIR/320x480/ and DIR/320x568/ (default DIR: screens-gallery), and DIR/index.html, which
//     shows the two sizes of each screen side by side. Each size runs in a process of its own
//     (headless, against the operator's HTTP API started in-process on a free port, in a fresh
//     home folder DIR/.home-<size>); the program prints the path of each PNG and of the index.
// screens_gallery --out DIR --size 320x480|320x568
//     one size only (what the first form runs for each size); writes no index.
#include "platform/ui/AppWindowOptions.h"
#include "platform/ui/MainLoopBridge.h"
#include "tools/screens_gallery/GalleryIndex.h"
#include "tools/screens_gallery/ScreensGallery.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::vector<std::string> kSizes = {"320x480", "320x568"};

struct Options {
    std::filesystem::path out = "screens-gallery";
    std::optional<std::string> size;
};

int usage(const std::string& problem) {
    std::cerr << "screens_gallery: " << problem << "\nusage: screens_gallery [--out DIR] [--size 320x480|320x568]\n";
    return 2;
}

std::optional<std::string> parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            options.out = argv[++i];
        } else if (arg == "--size" && i + 1 < argc) {
            options.size = argv[++i];
            if (*options.size != kSizes[0] && *options.size != kSizes[1]) return "unknown size " + *options.size;
        } else {
            return "unknown argument " + arg;
        }
    }
    return std::nullopt;
}

// Runs this program again for one size; its exit status.
int runSize(const std::filesystem::path& out, const std::string& size) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string folder = out.string();
    std::vector<char*> args = {const_cast<char*>(self.c_str()), const_cast<char*>("--out"),
                               const_cast<char*>(folder.c_str()), const_cast<char*>("--size"),
                               const_cast<char*>(size.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, args.data(), environ) != 0) return 127;
    int status = 0;
    if (waitpid(child, &status, 0) < 0) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int shootOneSize(int argc, char** argv, const std::filesystem::path& out, const std::string& size) {
    const auto folder = out / size;
    const auto home = out / (".home-" + size);
    std::error_code failed;
    std::filesystem::remove_all(folder, failed);
    std::filesystem::remove_all(home, failed);
    std::filesystem::create_directories(folder, failed);
    if (!failed) std::filesystem::create_directories(home, failed);
    if (failed) {
        std::cerr << "screens_gallery: cannot make " << folder.string() << ": " << failed.message() << "\n";
        return 1;
    }
    // A fresh subscriber's home, set before anything opens the sandbox.
    setenv("NETPHONE_HOME", std::filesystem::absolute(home).c_str(), 1);

    platform::ui::AppWindowOptions window;
    window.headless = true;
    window.tall = size == kSizes[1];
    window.applyBeforeApplication();
    platform::ui::QtApplicationScope scope(argc, argv);
    std::string error;
    const auto shots = ScreensGallery(folder).run(&error);
    if (shots.empty()) {
        std::cerr << "screens_gallery: " << (error.empty() ? "no screen shot" : error) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (auto problem = parse(argc, argv, options)) return usage(*problem);
    if (options.size) return shootOneSize(argc, argv, options.out, *options.size);

    int status = 0;
    for (const auto& size : kSizes) {
        if (const int result = runSize(options.out, size); result != 0) {
            std::cerr << "screens_gallery: the " << size << " run failed (" << result << ")\n";
            status = 1;
        }
    }
    if (!GalleryIndex::writeIndex(options.out, kSizes)) {
        std::cerr << "screens_gallery: cannot write " << (options.out / "index.html").string() << "\n";
        return 1;
    }
    std::cout << (options.out / "index.html").string() << "\n";
    return status;
}
