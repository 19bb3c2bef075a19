// A program that keeps one setting, in a fresh process so that the sandbox starts unused:
//
//   sandbox_root_probe [ROOT]   points the sandbox at ROOT first when given, then writes the
//                               standard defaults; exit code 0 when they were written
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

int main(int argc, char** argv) {
    if (argc > 2) return 2;
    if (argc == 2) platform::Sandbox::useRoot(argv[1]);
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject("probe", "kept");
    return defaults.synchronize() ? 0 : 1;
}
