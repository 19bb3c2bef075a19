/*
 * Builds a bar button from a system kind: a fixed title, Done style only for Done and Bordered for
 * every other kind, and the action.
 */
#include "platform/ui/BarButtonItem.h"

namespace platform::ui {

namespace {
std::string systemTitle(BarButtonSystemItem item) {
    switch (item) {
    case BarButtonSystemItem::Done: return "完成";
    case BarButtonSystemItem::Cancel: return "取消";
    case BarButtonSystemItem::Edit: return "编辑";
    case BarButtonSystemItem::Save: return "存储";
    case BarButtonSystemItem::Add: return "+";
    // Other kinds, such as Compose or Search, get an empty title.
    default: return {};
    }
}
}  // namespace

BarButtonItem::BarButtonItem(BarButtonSystemItem item, Action action)
    : title_(systemTitle(item)),
      style_(item == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered),
      system_(item),
      action_(std::move(action)) {}

}  // namespace platform::ui
