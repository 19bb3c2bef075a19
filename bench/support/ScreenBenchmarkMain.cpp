// The main of the benchmarks that draw screens: Qt needs its application object before the
// first widget, and the phone's screens draw at scale 2.
#include "platform/ui/MainLoopBridge.h"
#include "platform/ui/Screen.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    platform::ui::QtApplicationScope scope(argc, argv);
    platform::ui::Screen::main().setScale(2);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
