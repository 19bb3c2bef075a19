#pragma once
// Text alignment and line breaking as the phone toolkit names them.
#include <QString>
#include <Qt>

namespace platform::ui {

enum class TextAlignment { Left, Center, Right };

// Where text stands in a box taller than it needs.
enum class ContentVerticalAlignment { Center, Top, Bottom };

enum class LineBreakMode { WordWrap, CharacterWrap, Clip, HeadTruncation, TailTruncation, MiddleTruncation };

inline Qt::Alignment toQtAlignment(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::Center: return Qt::AlignHCenter;
    case TextAlignment::Right: return Qt::AlignRight;
    case TextAlignment::Left: break;
    }
    return Qt::AlignLeft;
}

inline Qt::TextElideMode toElideMode(LineBreakMode mode) {
    switch (mode) {
    case LineBreakMode::HeadTruncation: return Qt::ElideLeft;
    case LineBreakMode::MiddleTruncation: return Qt::ElideMiddle;
    case LineBreakMode::TailTruncation: return Qt::ElideRight;
    default: return Qt::ElideNone;
    }
}

}  // namespace platform::ui
