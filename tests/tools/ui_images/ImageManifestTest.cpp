// The bundle's image manifest covers the names the screens use at the sizes of their frames,
// and a malformed entry stops the build with a message that names it.
#include "tools/ui_images/ImageManifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const ImageManifest& bundleManifest() {
    // Loaded once, on first use, from the NETPHONE_IMAGE_MANIFEST path and shared by every test in
    // this binary that calls it.
    static const ImageManifest manifest = ImageManifest::load(NETPHONE_IMAGE_MANIFEST);
    return manifest;
}

std::string expand(const char* pattern, int value) {
    // snprintf with a null buffer returns the length the text needs, so the string is sized
    // exactly. The second call's size + 1 lets its terminator land on the string's own closing
    // null. For example, "tab_%d_nor" with 3 gives "tab_3_nor".
    std::string name(std::snprintf(nullptr, 0, pattern, value), '\0');
    std::snprintf(name.data(), name.size() + 1, pattern, value);
    return name;
}

TEST(ImageManifestTest, NamesTheScreensBuildFromNumbersAreAllListed) {
    struct Family {
        const char* pattern;
        int first;
        int last;
    };
    const Family families[] = {
        {"tab_%d_nor", 0, 4},
        {"tab_%d_pre", 0, 4},
        {"Calling_Function_%d_Normal", 1, 4},
        {"Calling_Function_%d_Down", 1, 4},
        {"Calling_Number_%d_Normal", 1, 12},
        {"Calling_Number_%d_Down", 1, 12},
        {"call_%d_nor.png", 1, 12},
        {"call_%d_nor_select.png", 1, 12},
        {"slidingscreen0%d.png", 1, 4},
        {"slidingscreen0%d-os5.png", 1, 4},
    };
    // Each family is checked over its inclusive range, so 1 to 12 gives twelve names. Names are
    // looked up exactly as written, extension included where a pattern has one, and the expanded
    // name is streamed so a failure says which image is absent.
    for (const auto& family : families)
        for (int i = family.first; i <= family.last; ++i)
            EXPECT_NE(bundleManifest().find(expand(family.pattern, i)), nullptr)
                << expand(family.pattern, i);
}

// QSizeF equality is exact, so fractional point sizes such as 47.5 must match as written.
TEST(ImageManifestTest, ImagesHaveTheSizeOfTheFrameTheyAreShownIn) {
    struct Case {
        const char* name;
        double width;
        double height;
    };
    const Case cases[] = {
        {"tab_0_nor", 64, 49},                 // 320 / 5 tabs on the 49-point bar
        {"tabCall_nor.png", 192, 49},          // covers tabs 1 to 3
        {"Calling_Number_3_Normal", 77, 48},   // last column, first row of the DTMF pad
        {"Calling_Number_11_Normal", 75, 48},  // middle column, last row
        {"Calling_Number_5_Down", 75, 47},     // a pressed key keeps its normal key's size
        {"call_2_nor.png", 106, 52},
        {"call_del.png", 52, 47.5},
        {"Calling_TerminateShort_Normal.png", 132, 52},
        {"Calling_Background.jpg", 320, 480},
        {"slidingscreen01-os5.png", 320, 548},
        {"invit_btn_number_bg.png", 30, 30},
    };
    for (const auto& c : cases) {
        const ImageEntry* entry = bundleManifest().find(c.name);
        // ASSERT_NE ends this test at the first absent name, because entry is dereferenced on the
        // next line.
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->size, QSizeF(c.width, c.height)) << c.name;
    }
}

// Keys 10, 11 and 12 of both keypads show "*", "0" and "#", so the text does not follow the number
// past 9.
TEST(ImageManifestTest, KeypadKeysShowTheirKeys) {
    const std::pair<const char*, const char*> keys[] = {
        {"call_1_nor.png", "1"},           {"call_10_nor.png", "*"},
        {"call_11_nor.png", "0"},          {"call_12_nor.png", "#"},
        {"Calling_Number_9_Normal", "9"},  {"Calling_Number_10_Down", "*"},
        {"Calling_Number_11_Normal", "0"}, {"Calling_Number_12_Normal", "#"},
    };
    for (const auto& [name, key] : keys) {
        const ImageEntry* entry = bundleManifest().find(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->text, QString(key)) << name;
    }
}

TEST(ImageManifestTest, PressedStateTakesItsNormalLookDarkened) {
    // The pressed entry comes before the entry it names, so pressedOf must resolve whatever the
    // order. It inherits size and text and keeps its own textColor. Both fills and the border come
    // out darker, measured by QColor's HSL lightness.
    const ImageManifest manifest = ImageManifest::parse(R"({"images": [
        {"name": "key_down", "pressedOf": "key", "textColor": "#00ff00"},
        {"name": "key", "size": [40, 30], "fill": ["#a0a0a0", "#808080"], "border": "#606060", "text": "5"}
    ]})");
    const ImageEntry* normal = manifest.find("key");
    const ImageEntry* pressed = manifest.find("key_down");
    ASSERT_TRUE(normal && pressed);
    EXPECT_EQ(pressed->size, normal->size);
    EXPECT_EQ(pressed->text, QString("5"));
    EXPECT_EQ(pressed->textColor, QColor("#00ff00"));
    EXPECT_LT(pressed->fillTop.lightness(), normal->fillTop.lightness());
    EXPECT_LT(pressed->fillBottom.lightness(), normal->fillBottom.lightness());
    EXPECT_LT(pressed->border.lightness(), normal->border.lightness());
}

// An entry without "scales" gets {1, 2}, and a pressed state takes its normal entry's list. A
// written list comes out ascending, as "backdrop" shows with [2, 1].
TEST(ImageManifestTest, BothScalesAreWrittenUnlessAnEntryListsItsOwn) {
    const ImageManifest manifest = ImageManifest::parse(R"({"images": [
        {"name": "icon", "size": [20, 20], "fill": "#a0a0a0"},
        {"name": "banner", "size": [640, 400], "fill": "#eaf6fd", "scales": [1]},
        {"name": "banner_down", "pressedOf": "banner"},
        {"name": "backdrop", "size": [320, 480], "fill": "#202020", "scales": [2, 1]}
    ]})");
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"icon", {1, 2}}, {"banner", {1}}, {"banner_down", {1}}, {"backdrop", {1, 2}}};
    for (const auto& [name, scales] : cases) {
        const ImageEntry* entry = manifest.find(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->scales, scales) << name;
    }
}

// Scale 1 adds nothing, and scale 2 puts "@2x" before the extension, which for
// "RLBackground-os5.png" is ".png", not "-os5". A name without an extension gets ".png". Only name
// is set, so fileName needs nothing else.
TEST(ImageManifestTest, OutputFileNamesKeepTheWrittenExtension) {
    struct Case {
        const char* name;
        int scale;
        const char* file;
    };
    const Case cases[] = {
        {"tab_0_nor", 1, "tab_0_nor.png"},
        {"tab_0_nor", 2, "tab_0_nor@2x.png"},
        {"Calling_Background.jpg", 2, "Calling_Background@2x.jpg"},
        {"RLBackground-os5.png", 2, "RLBackground-os5@2x.png"},
    };
    for (const auto& c : cases) {
        ImageEntry entry;
        entry.name = c.name;
        EXPECT_EQ(entry.fileName(c.scale), c.file);
    }
}

// Names "a" and "a.png" collide because both would write a.png. The "scales" cases refuse 3, an
// empty list, a repeated value, a bare number and 1.5.
TEST(ImageManifestTest, MalformedEntryIsRefusedWithItsReason) {
    struct Case {
        const char* images;
        const char* reason;
    };
    const Case cases[] = {
        {R"([{"size": [10, 10], "fill": "#ffffff"}])", "needs a \"name\""},
        {R"([{"name": "a", "size": [0, 10], "fill": "#ffffff"}])", "\"size\" must be"},
        {R"([{"name": "a", "size": [10], "fill": "#ffffff"}])", "\"size\" must be"},
        {R"([{"name": "a", "size": [10, 10], "fill": "#12345"}])", "no colour"},
        {R"([{"name": "a", "size": [10, 10], "fill": ["#ffffff"]}])", "[top, bottom]"},
        {R"([{"name": "a", "size": [10, 10], "glyph": "rocket"}])", "\"glyph\" must be one of"},
        {R"([{"name": "a", "size": [10, 10]}])", "nothing to draw"},
        {R"([{"name": "a", "size": [10, 10], "fill": "#ffffff", "colour": "#000000"}])",
         "unknown field \"colour\""},
        {R"([{"name": "a", "size": [10, 10], "fill": "#ffffff", "inset": 5}])", "\"inset\""},
        {R"([{"name": "a", "size": [10, 10], "fill": "#ffffff", "radius": -1}])", "\"radius\""},
        {R"([{"name": "a", "size": [10, 10], "fill": "#ffffff"}, {"name": "a", "size": [5, 5], "fill": "#000000"}])",
         "listed twice"},
        {R"([{"name": "a", "size": [10, 10], "fill": "#ffffff"}, {"name": "a.png", "size": [5, 5], "fill": "#000000"}])",
         "same file a.png"},
        {R"([{"name": "a_down", "pressedOf": "a"}])", "names no entry"},
        {R"([{"name": "a", "size": [10, 10], "fill": "#ffffff"}, {"name": "b", "pressedOf": "a"},
             {"name": "c", "pressedOf": "b"}])",
         "another pressed state"},
        {R"([{"name": "a", "size": [10, 10], "fill": "#ffffff",}])", "not valid JSON"},
        {R"([{"name": "a", "size": [10, 10], "fill": "#ffffff", "scales": [3]}])", "\"scales\" must list"},
        {R"([{"name": "a", "size": [10, 10], "fill": "#ffffff", "scales": []}])", "\"scales\" must list"},
        {R"([{"name": "a", "size": [10, 10], "fill": "#ffffff", "scales": [2, 2]}])", "\"scales\" must list"},
        {R"([{"name": "a", "size": [10, 10], "fill": "#ffffff", "scales": 1}])", "\"scales\" must list"},
        {R"([{"name": "a", "size": [10, 10], "fill": "#ffffff", "scales": [1.5]}])", "\"scales\" must list"},
    };
    for (const auto& c : cases) {
        try {
            // Each fragment becomes the value of "images". Acceptance fails the case, and a
            // ManifestError must contain the reason text; any other exception type escapes the
            // loop and fails the test.
            ImageManifest::parse(std::string(R"({"images": )") + c.images + "}");
            ADD_FAILURE() << "accepted: " << c.images;
        } catch (const ManifestError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                << "message \"" << error.what() << "\" lacks \"" << c.reason << "\"";
        }
    }
}

}  // namespace
