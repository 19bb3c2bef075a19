// The main of the benchmarks that draw screens: Qt needs its application object before the
// first widget, and the phone's screens draw at scale 2.
#include "platform/ui/MainLoopBridge.h"
#include "platform/ui/Screen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Without $XDG_RUNTIME_DIR (a login without a session: a container, a cron job) Qt warns
// among the results and makes /tmp/runtime-<user>, which outlives the run. The benchmark
// then has a runtime folder of its own for the run, removed at its end.
class RuntimeFolder {
public:
    RuntimeFolder() {
        const char* given = std::getenv("XDG_RUNTIME_DIR");
        if (given && *given) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "netphone-bench-runtime-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;  // Qt falls back to its own
        made_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (made_.empty()) return;
        ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(made_, ignored);
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    std::filesystem::path made_;
};

}  // namespace

int main(int argc, char** argv) {
    const RuntimeFolder runtimeFolder;
    platform::ui::QtApplicationScope scope(argc, argv);
    platform::ui::Screen::main().setScale(2);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
