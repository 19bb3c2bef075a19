/*
 * Holds the title, image, selected image, badge text and integer tag a tab bar shows for one
 * controller. Every setter except setTag stores its value and then calls the single registered
 * change handler, so whoever displays the item can redraw.
 */
#pragma once
// What a controller shows in a tab bar: title, image, selected image and a badge.
#include "platform/ui/Image.h"

#include <functional>
#include <string>

namespace platform::ui {

class TabBarItem {
public:
    const std::string& title() const { return title_; }
    // The handler runs after the field is stored, so it reads the new value; an equal value still
    // notifies.
    void setTitle(const std::string& title) { title_ = title; changed(); }
    const Image& image() const { return image_; }
    void setImage(const Image& image) { image_ = image; changed(); }
    const Image& selectedImage() const { return selectedImage_; }
    void setSelectedImage(const Image& image) { selectedImage_ = image; changed(); }
    const std::string& badgeValue() const { return badge_; }
    void setBadgeValue(const std::string& badge) { badge_ = badge; changed(); }
    int tag() const { return tag_; }
    // The tag is not reported to the change handler.
    void setTag(int tag) { tag_ = tag; }

    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

private:
    void changed() {
        if (onChange_) onChange_();
    }
    std::string title_;
    Image image_;
    Image selectedImage_;
    std::string badge_;
    int tag_ = 0;
    std::function<void()> onChange_;
};

}  // namespace platform::ui
