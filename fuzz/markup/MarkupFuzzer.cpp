// Server markup (UTF-8, bad bytes read as U+FFFD) through the parser and the rendering recipe
// of the screens: no crash or leak, every picture's placeholder a space inside the result, a
// result never longer than its input, the linear cut the same as ICU's expression, and the
// parse plus the label's layout of an input up to kInputLimit bytes done within a second of
// CPU (a picture's size from the server once kept the layout busy for minutes). Run with
// LSAN_OPTIONS=suppressions=fuzz/markup/lsan.supp (fontconfig's caches live to the end).
#include "screens/markup/MarkupLabelRecipe.h"
#include "screens/markup/MarkupLinkHandler.h"
#include "screens/markup/MarkupParser.h"
#include "screens/markup/MarkupSplitter.h"

#include "Common/Utf16Text.h"
#include "platform/ui/AttributedLabel.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>

namespace {

// ICU's lazy search is quadratic on long runs of "<"; the comparison keeps to inputs it
// finishes quickly.
constexpr std::size_t kIcuComparisonLimit = 4096;
// libFuzzer's default longest input; a message from the server is far shorter.
constexpr std::size_t kInputLimit = 4096;
constexpr double kLayoutCpuSeconds = 1.0;

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Parses and lays out as the screens do; returns the CPU seconds it took.
double parseAndLayOut(std::string_view text) {
    const double started = threadCpuSeconds();
    markup::MarkupParser parser;
    (void)parser.attrStringFromMarkup(text);
    platform::ui::AttributedLabel label(platform::ui::Rect{0, 0, 270, 200});
    label.setNumberOfLines(0);
    auto handler = std::make_shared<markup::MarkupLinkHandler>();
    markup::creatAttributedLabel(text, label, handler);
    (void)label.imagePlacements();
    for (const auto& link : label.links()) (void)label.rectsForRange(link.range);
    (void)label.sizeThatFits(platform::ui::Size{270, 0});
    return threadCpuSeconds() - started;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "markup_fuzzer";
    static char* qtArgv[] = {name, nullptr};
    static QApplication application(qtArgc, qtArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::u16string input = Utf16Text::fromUtf8(text);

    markup::MarkupParser parser;
    const platform::ui::AttributedString result = parser.attrStringFromMarkup(text);
    if (static_cast<std::size_t>(result.length()) > input.size()) std::abort();
    for (const platform::Value& image : parser.images()) {
        const auto location = image["location"].asInt();
        if (location < 0 || location >= result.length()) std::abort();
        if (result.string().at(static_cast<int>(location)) != QChar(u' ')) std::abort();
    }

    if (input.size() <= kIcuComparisonLimit &&
        markup::splitMarkup(input) != markup::splitMarkupWithIcu(input)) {
        std::abort();
    }

    // The first text in a script the loaded fonts lack makes fontconfig search its fonts
    // once; an input over the bound is timed again, and only one slow both times is a fault.
    if (size <= kInputLimit && parseAndLayOut(text) > kLayoutCpuSeconds &&
        parseAndLayOut(text) > kLayoutCpuSeconds) {
        std::abort();
    }
    return 0;
}
