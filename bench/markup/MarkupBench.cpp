/*
 * Times MarkupParser::attrStringFromMarkup on a message of about 1 KB of font and picture tags
 * among Chinese and Latin text, and on 64 KB of '<' that never close; each iteration makes a new
 * parser, so no parser state carries from one pass to the next.
 */
#include "screens/markup/MarkupParser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About 1 KB: 20 tags (font changes and pictures) between Chinese and Latin text.
std::string typicalMessage() {
    std::string text;
    for (int i = 0; i < 10; ++i) {
        text += "<font color='red' strokeColor='blue' face='Arial'>充值赠送活动</font>";
        text += "Recharge now &lt;today&gt; ";
        if (i % 2 == 0) text += "<img src='gift.png' width='20' height='20'>";
        else text += "<font strokeColor='none'>";
    }
    // Ten rounds come to more than 1100 bytes, so the cut can end the text inside a tag or a
    // multi-byte character.
    text.resize(std::min<std::size_t>(text.size(), 1100));
    return text;
}

void BM_ParseTypicalMessage(benchmark::State& state) {
    const std::string text = typicalMessage();
    for (auto _ : state) {
        markup::MarkupParser parser;
        benchmark::DoNotOptimize(parser.attrStringFromMarkup(text));
    }
    // Reports throughput as message bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTypicalMessage)->Unit(benchmark::kMicrosecond);

void BM_ParseOpenBracketsWithoutClose(benchmark::State& state) {
    const std::string text(64 * 1024, '<');
    for (auto _ : state) {
        markup::MarkupParser parser;
        benchmark::DoNotOptimize(parser.attrStringFromMarkup(text));
    }
}
BENCHMARK(BM_ParseOpenBracketsWithoutClose)->Unit(benchmark::kMillisecond);

}  // namespace
