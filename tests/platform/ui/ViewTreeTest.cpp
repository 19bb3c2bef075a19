// The view tree: tags found depth first with the view itself first, and the order of subviews
// (back to front) as screens rearrange them, which is also the order taps and drawing see.
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

using namespace platform::ui;

// Adds a 10x10 subview to parent with the given object name and tag; the tag defaults to 0.
View* named(View* parent, const std::string& name, int tag = 0) {
    auto* view = parent->makeSubview<View>(Rect{0, 0, 10, 10});
    view->setObjectName(QString::fromStdString(name));
    view->setTag(tag);
    return view;
}

// Lists the subviews' object names separated by spaces, from back to front; a view with no
// subviews gives an empty string.
std::string order(const View& parent) {
    std::string names;
    for (const View* v : parent.subviews()) {
        if (!names.empty()) names += ' ';
        names += v->objectName().toStdString();
    }
    return names;
}

// The tree is root(1), which holds a(5) and b(7); a holds a1(7), which holds a1x(5); b holds
// b1(9). Searching root for 7 checks root, then a, then reaches a1 before b, so a1 is found.
TEST(ViewTreeTest, ViewWithTagSearchesDepthFirstAndTheViewItselfFirst) {
    netphone::test::UiDriver ui;
    Window& window = ui.makeWindow();
    View* root = named(&window, "root", 1);
    View* a = named(root, "a", 5);
    View* a1 = named(a, "a1", 7);
    View* a1x = named(a1, "a1x", 5);
    View* b = named(root, "b", 7);
    View* b1 = named(b, "b1", 9);

    EXPECT_EQ(root->viewWithTag(1), root);
    EXPECT_EQ(root->viewWithTag(7), a1) << "the first subview's subtree comes before the second subview";
    EXPECT_EQ(a->viewWithTag(5), a) << "the view itself before its subviews";
    EXPECT_EQ(a1->viewWithTag(5), a1x);
    EXPECT_EQ(root->viewWithTag(9), b1);
    EXPECT_EQ(b->viewWithTag(5), nullptr) << "only the view's own subtree is searched";
    EXPECT_EQ(root->viewWithTag(404), nullptr);

    // Hidden views keep their tags; moving a view moves where it is found.
    b->setVisible(false);
    EXPECT_EQ(root->viewWithTag(9), b1);
    // The subviews are now b then a, so b's 7 is reached before a1's.
    root->bringSubviewToFront(a);
    EXPECT_EQ(root->viewWithTag(7), b);
}

struct Rearrangement {
    const char* step;
    std::function<void(View& parent, std::map<std::string, View*>& views)> apply;
    const char* expected;  // back to front
};

TEST(ViewTreeTest, SubviewOrderFollowsInsertRemoveBringAndSend) {
    netphone::test::UiDriver ui;
    Window& window = ui.makeWindow();
    View* parent = named(&window, "parent");
    std::map<std::string, View*> views;
    // The map keeps non-owning pointers so later steps can name views; each step that calls fresh
    // hands the raw pointer straight to a superview.
    const auto fresh = [&views](const std::string& name) {
        auto owner = std::make_unique<View>(Rect{0, 0, 10, 10});
        owner->setObjectName(QString::fromStdString(name));
        views[name] = owner.get();
        return owner.release();  // the superview takes it in the same step
    };

    // Inserting a view that is already a subview moves it, and indices count after it is taken
    // out. E A D B C F becomes E A D B C, and inserting at 2 gives E A F D B C. An index past the
    // end appends, and addSubview on a present view moves it to the front.
    const Rearrangement steps[] = {
        {"add A, B, C",
         [&](View& p, auto&) {
             for (const char* n : {"A", "B", "C"}) p.addSubview(fresh(n));
         },
         "A B C"},
        {"insert D at 1", [&](View& p, auto&) { p.insertSubview(fresh("D"), 1); }, "A D B C"},
        {"insert E at 0", [&](View& p, auto&) { p.insertSubview(fresh("E"), 0); }, "E A D B C"},
        {"insert F past the end", [&](View& p, auto&) { p.insertSubview(fresh("F"), 99); }, "E A D B C F"},
        {"insert F (already there) at 2", [](View& p, auto& v) { p.insertSubview(v["F"], 2); }, "E A F D B C"},
        {"bring A to front", [](View& p, auto& v) { p.bringSubviewToFront(v["A"]); }, "E F D B C A"},
        {"send C to back", [](View& p, auto& v) { p.sendSubviewToBack(v["C"]); }, "C E F D B A"},
        {"add E again: to front", [](View& p, auto& v) { p.addSubview(v["E"]); }, "C F D B A E"},
        {"insert B below D", [](View& p, auto& v) { p.insertSubviewBelow(v["B"], v["D"]); }, "C F B D A E"},
        {"insert C above A", [](View& p, auto& v) { p.insertSubviewAbove(v["C"], v["A"]); }, "F B D A C E"},
        {"remove D", [](View&, auto& v) { (void)v["D"]->removeFromSuperview(); }, "F B A C E"},
        {"remove the front one", [](View&, auto& v) { (void)v["E"]->removeFromSuperview(); }, "F B A C"},
        {"bring a stranger to front: nothing moves",
         [&](View& p, auto&) {
             // The stranger has no superview here; the call leaves the order as it was, and the
             // unique_ptr destroys the stranger when the lambda returns.
             auto stranger = std::make_unique<View>();
             p.bringSubviewToFront(stranger.get());
         },
         "F B A C"},
    };
    for (const auto& step : steps) {
        step.apply(*parent, views);
        EXPECT_EQ(order(*parent), step.expected) << "after: " << step.step;
    }
    // After every move, each remaining subview still names parent as its superview.
    for (View* v : parent->subviews()) EXPECT_EQ(v->superview(), parent);
}

// first covers x 40 to 160 and second covers 100 to 220, so (130,130) lies in both. At the start
// second is in front because it was added last. Bringing first to front makes it win, sending it
// to the back hands the tap to second again, and moving second to index 0 puts first back in
// front.
TEST(ViewTreeTest, TheFrontSubviewTakesTheTapWhereSubviewsOverlap) {
    netphone::test::UiDriver ui;
    Window& window = ui.makeWindow();
    std::string tapped;
    Button* first = window.makeSubview<Button>(Rect{40, 100, 120, 60});
    Button* second = window.makeSubview<Button>(Rect{100, 100, 120, 60});
    first->addTarget(TouchUpInside, [&](Control&) { tapped += "first "; });
    second->addTarget(TouchUpInside, [&](Control&) { tapped += "second "; });
    window.makeKeyAndVisible();
    const Point overlap{130, 130};

    ui.tapAt(overlap);
    window.bringSubviewToFront(first);
    ui.tapAt(overlap);
    window.sendSubviewToBack(first);
    ui.tapAt(overlap);
    window.insertSubview(second, 0);
    ui.tapAt(overlap);
    EXPECT_EQ(tapped, "second first second first ");
}

TEST(ViewTreeTest, ARemovedViewKeepsItsHiddenStateWhenAddedElsewhere) {
    netphone::test::UiDriver ui;
    Window& window = ui.makeWindow();
    window.makeKeyAndVisible();
    View* left = named(&window, "left");
    View* right = named(&window, "right");
    View* shown = named(left, "shown");
    View* hidden = named(left, "hidden");
    hidden->setVisible(false);

    // removeFromSuperview hands back ownership; holding it keeps each view alive until it is
    // handed to right.
    auto keepShown = shown->removeFromSuperview();
    auto keepHidden = hidden->removeFromSuperview();
    EXPECT_EQ(shown->superview(), nullptr);
    EXPECT_EQ(order(*left), "");
    right->addSubview(keepShown.release());
    right->addSubview(keepHidden.release());
    ui.drain();

    EXPECT_EQ(order(*right), "shown hidden");
    // shown is visible because its new ancestors are shown, while hidden keeps its own hidden flag
    // through the move.
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_TRUE(hidden->hidden());
}

TEST(ViewTreeTest, ARemovedViewThatNobodyKeepsIsReleasedOnTheRunLoop) {
    netphone::test::UiDriver ui;
    Window& window = ui.makeWindow();
    // The QPointer becomes null once the View is destroyed. Discarding the result of
    // removeFromSuperview leaves no owner, but deletion waits until the run loop is drained.
    QPointer<View> gone = named(&window, "gone");
    (void)gone->removeFromSuperview();
    EXPECT_TRUE(gone) << "released later, not inside the call";
    ui.drain();
    EXPECT_FALSE(gone);
}

}  // namespace
