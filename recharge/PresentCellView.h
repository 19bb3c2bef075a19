/*
 * Declares the share-screen row view and its data. The cell registers under the reuse identifier
 * "cell", which the table's dequeue call must use, and it holds plain pointers to the two subviews
 * its constructor makes.
 */
#pragma once
// A row of the share-for-credit screen: the network's picture and its name.
#include "platform/ui/TableViewCell.h"

#include <string>

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

struct PresentCellData {
    std::string title;
    std::string subTitle;
    std::string imageName;
};

class PresentCellView : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "cell";

    PresentCellView();

    void show(const PresentCellData& data);
    platform::ui::Label* appNameLabel() const { return appNameLable_; }
    platform::ui::ImageView* appImageView() const { return appImageView_; }

private:
    platform::ui::Label* appNameLable_ = nullptr;
    platform::ui::ImageView* appImageView_ = nullptr;
};
