/*
 * Keeps a QString plus runs, each a UTF-16 range with its attributes, laid back to back over the
 * text. Appending adds runs at the current end. addAttributes clamps the range, splits runs so
 * both ends fall on run boundaries, merges the new attributes into each run inside, and then joins
 * neighbours. The single-attribute setters each wrap one value and go through addAttributes.
 * Lookups scan the runs in order.
 */
#include "platform/ui/AttributedString.h"

#include <algorithm>

namespace platform::ui {

// A set optional wins even when it holds false or 0, so setUnderline(false) overrides an inherited
// true. For example, red plus font F merged with blue only gives blue and F.
TextAttributes TextAttributes::merged(const TextAttributes& o) const {
    TextAttributes out = *this;
    if (o.foregroundColor) out.foregroundColor = o.foregroundColor;
    if (o.font) out.font = o.font;
    if (o.strokeColor) out.strokeColor = o.strokeColor;
    if (o.strokeWidth) out.strokeWidth = o.strokeWidth;
    if (o.underline) out.underline = o.underline;
    if (o.link) out.link = o.link;
    if (o.placeholder) out.placeholder = o.placeholder;
    return out;
}

AttributedString::AttributedString(const std::string& text, const TextAttributes& attributes) {
    append(text, attributes);
}

void AttributedString::append(const std::string& text, const TextAttributes& attributes) {
    const QString added = QString::fromStdString(text);
    // Empty text adds no run, so no zero-length run is stored.
    if (added.isEmpty()) return;
    runs_.push_back({{length(), static_cast<int>(added.size())}, attributes});
    text_ += added;
    mergeNeighbours();
}

void AttributedString::append(const AttributedString& other) {
    // The other string's runs are shifted by the old length, so they still sit back to back after
    // ours.
    const int offset = length();
    text_ += other.text_;
    for (Run run : other.runs_) {
        run.range.location += offset;
        runs_.push_back(std::move(run));
    }
    mergeNeighbours();
}

// With length 10, {8, 5} becomes {8, 2} and {-3, 5} becomes {0, 2}. A negative length becomes 0.
TextRange AttributedString::clamp(TextRange range) const {
    const int start = std::clamp(range.location, 0, length());
    const int end = std::clamp(range.location + std::max(0, range.length), start, length());
    return {start, end - start};
}

// Makes `index` fall on a boundary between runs.
void AttributedString::splitAt(int index) {
    // Only a run that strictly contains the index is cut. An index on a boundary or past the end
    // does nothing. For example, run {0, 10} split at 4 gives {0, 4} and {4, 6}, with the same
    // attributes.
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        Run& run = runs_[i];
        if (index <= run.range.location || index >= run.range.end()) continue;
        Run tail{{index, run.range.end() - index}, run.attributes};
        run.range.length = index - run.range.location;
        runs_.insert(runs_.begin() + static_cast<long>(i) + 1, std::move(tail));
        return;
    }
}

// Drops empty runs and joins equal neighbours. Adding lengths is enough only because the runs are
// contiguous.
void AttributedString::mergeNeighbours() {
    std::vector<Run> merged;
    for (Run& run : runs_) {
        if (run.range.length <= 0) continue;
        if (!merged.empty() && merged.back().attributes == run.attributes) {
            merged.back().range.length += run.range.length;
        } else {
            merged.push_back(std::move(run));
        }
    }
    runs_ = std::move(merged);
}

void AttributedString::addAttributes(const TextAttributes& attributes, TextRange range) {
    range = clamp(range);
    if (range.length == 0) return;
    splitAt(range.location);
    splitAt(range.end());
    // After both splits, each run lies wholly inside or wholly outside the range. For example, a
    // plain {0, 10} coloured over {3, 4} becomes {0, 3}, {3, 4} coloured, and {7, 3}.
    for (Run& run : runs_) {
        if (run.range.location >= range.location && run.range.end() <= range.end()) {
            run.attributes = run.attributes.merged(attributes);
        }
    }
    mergeNeighbours();
}

void AttributedString::setForegroundColor(const Color& color, TextRange range) {
    TextAttributes a;
    a.foregroundColor = color;
    addAttributes(a, range);
}

void AttributedString::setFont(const Font& font, TextRange range) {
    TextAttributes a;
    a.font = font;
    addAttributes(a, range);
}

void AttributedString::setStroke(const Color& color, double width, TextRange range) {
    TextAttributes a;
    a.strokeColor = color;
    a.strokeWidth = width;
    addAttributes(a, range);
}

void AttributedString::setUnderline(bool underline, TextRange range) {
    TextAttributes a;
    a.underline = underline;
    addAttributes(a, range);
}

void AttributedString::setLink(const std::string& url, TextRange range) {
    TextAttributes a;
    a.link = url;
    addAttributes(a, range);
}

TextAttributes AttributedString::attributesAtIndex(int index, TextRange* effectiveRange) const {
    for (const Run& run : runs_) {
        if (index >= run.range.location && index < run.range.end()) {
            if (effectiveRange) *effectiveRange = run.range;
            return run.attributes;
        }
    }
    // An index outside every run gets empty attributes and an empty range at that index.
    if (effectiveRange) *effectiveRange = {index, 0};
    return {};
}

}  // namespace platform::ui
