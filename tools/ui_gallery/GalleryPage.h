#pragma once
// The gallery's pages. A page is one screen of widgets in one state, saved as
// <Group>__<state>.png. Each page group is one file in pages/ that registers its pages at
// start-up with a GalleryPageRegistration at namespace scope:
//
//     const gallery::GalleryPageRegistration kOn{"Switches", "on", [](platform::ui::View& page) {
//         page.makeSubview<platform::ui::Switch>(platform::ui::Rect{20, 20, 0, 0})->setOn(true);
//     }};
//
// The gallery puts a title bar naming the page over the view it hands to the builder.
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {
class View;
}

namespace gallery {

struct GalleryPage {
    std::string group;
    std::string state;
    // Builds the page's widgets into `content`, a view that fills the screen under the
    // gallery's title bar; its background is the page colour unless the builder sets another.
    std::function<void(platform::ui::View& content)> build;

    // "Switches__on": the page's name on the command line and its PNG's name without ".png".
    std::string name() const { return group + "__" + state; }
};

class GalleryRegistry {
public:
    static GalleryRegistry& shared();

    void add(GalleryPage page);
    // By group name, then in the order each group's file registered them.
    std::vector<GalleryPage> pages() const;

private:
    std::vector<GalleryPage> pages_;
};

struct GalleryPageRegistration {
    GalleryPageRegistration(std::string group, std::string state,
                            std::function<void(platform::ui::View& content)> build);
};

}  // namespace gallery
