// Tables and scroll views: a plain contact list with section headers and the index strip, a
// grouped settings menu, a cell of each style and accessory, editing with the delete button,
// and a scroll view showing its indicators.
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "tools/ui_gallery/GalleryLayout.h"
#include "tools/ui_gallery/GalleryPage.h"

#include <string>
#include <utility>
#include <vector>

namespace gallery {
namespace {

using namespace platform::ui;

// Separator colour given to every table built in this file.
const Color kSeparator = Color::rgb(194, 194, 194);

// One row of a page's table: what each cell shows.
struct Row {
    // Pages build rows by aggregate initialisation in field order, so this order decides where
    // each braced value lands; the two trues that end the switch rows fill switchOn and then
    // hasSwitch.
    std::string text;
    std::string detail;
    TableViewCellStyle style = TableViewCellStyle::Default;
    TableViewCellAccessoryType accessory = TableViewCellAccessoryType::None;
    // Name passed to Image::named; empty means no image.
    std::string image;
    TableViewCellSelectionStyle selection = TableViewCellSelectionStyle::Blue;
    bool switchOn = false;  // a switch as the accessory view
    // cellForRowAtIndexPath adds a switch only when this is set, and gives it switchOn as its
    // state.
    bool hasSwitch = false;
};

// Header and footer titles of one section; either may be empty.
struct Section {
    std::string header;
    std::string footer;
    std::vector<Row> rows;
};

// A page that holds its table's rows and answers for them. The page owns the table as a
// subview, so it passes itself as a plain pointer.
class TablePage : public View, public TableViewDataSource, public TableViewDelegate {
public:
    // sections_ and indexTitles_ are filled in the initialiser list, before the body calls
    // reloadData, which reads them back through the data source methods.
    TablePage(const Rect& frame, TableViewStyle style, std::vector<Section> sections,
              std::vector<std::string> indexTitles = {})
        : View(frame), sections_(std::move(sections)), indexTitles_(std::move(indexTitles)) {
        // The table fills the page, and table_ points into the page's own subviews.
        table_ = makeSubview<TableView>(Rect{0, 0, frame.width(), frame.height()}, style);
        table_->setSeparatorColor(kSeparator);
        // The casts choose which base-class pointer each setter gets, since TablePage derives from
        // both interfaces.
        table_->setDataSource(static_cast<TableViewDataSource*>(this));
        table_->setDelegate(static_cast<TableViewDelegate*>(this));
        table_->reloadData();
    }

    TableView* table() const { return table_; }

    // Counts come straight from sections_; each section index the table passes must be within
    // range, because operator[] does no check.
    int numberOfSections(TableView&) override { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(TableView&, int section) override {
        return static_cast<int>(sections_[static_cast<std::size_t>(section)].rows.size());
    }
    std::string titleForHeaderInSection(TableView&, int section) override {
        return sections_[static_cast<std::size_t>(section)].header;
    }
    std::string titleForFooterInSection(TableView&, int section) override {
        return sections_[static_cast<std::size_t>(section)].footer;
    }
    // Returns the same list on every call; a page built without index titles returns an empty one.
    std::vector<std::string> sectionIndexTitles(TableView&) override { return indexTitles_; }
    // Every row reports itself editable.
    bool canEditRowAtIndexPath(TableView&, const IndexPath&) override { return true; }

    TableViewCell* cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        const Row& row =
            sections_[static_cast<std::size_t>(ip.section)].rows[static_cast<std::size_t>(ip.row)];
        // Reuse is keyed by style, for example "style1", so a dequeued cell always has the layout
        // its row's style needs; the number is the enum's underlying value.
        const std::string id = "style" + std::to_string(static_cast<int>(row.style));
        TableViewCell* cell = table.dequeueReusableCellWithIdentifier(id);
        // A new cell is made only when none of that style is waiting for reuse.
        if (!cell) cell = table.makeCell(row.style, id);
        cell->textLabel()->setText(row.text);
        // Some cells have no detail label, so it is checked for null before use.
        if (cell->detailTextLabel()) cell->detailTextLabel()->setText(row.detail);
        // Every field is set on each call, an empty image included, so a reused cell keeps nothing
        // from its previous row.
        cell->imageView()->setImage(row.image.empty() ? Image() : Image::named(row.image));
        cell->setAccessoryType(row.accessory);
        cell->setSelectionStyle(row.selection);
        if (row.hasSwitch) {
            cell->makeAccessoryView<Switch>(Rect{0, 0, Switch::kSize.width, Switch::kSize.height})
                ->setOn(row.switchOn);
        } else {
            // Clearing the accessory view drops any switch that a reused cell still carries.
            cell->setAccessoryView(nullptr);
        }
        // Laid out after all content is set, so the layout sees the final text, image and
        // accessory.
        cell->layoutSubviews();
        return cell;
    }

private:
    std::vector<Section> sections_;
    std::vector<std::string> indexTitles_;
    TableView* table_ = nullptr;
};

// A frame at the origin with content's size, for a page that fills content.
Rect pageFrame(const View& content) {
    return {0, 0, content.frame().width(), content.frame().height()};
}

void buildPlainWithIndex(View& content) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> people{
        {"A", {"安琪", "艾伦"}}, {"B", {"白雪", "包文", "毕飞"}}, {"C", {"陈明", "程亮", "蔡琳"}},
        {"D", {"邓超", "丁一"}}, {"F", {"方芳", "冯刚"}},         {"G", {"高峰", "郭靖"}},
    };
    std::vector<Section> sections;
    for (const auto& [letter, names] : people) {
        Section section{letter, {}, {}};
        for (const auto& name : names)
            section.rows.push_back({name,
                                    {},
                                    TableViewCellStyle::Default,
                                    TableViewCellAccessoryType::None,
                                    "contact_default_head.png"});
        sections.push_back(section);
    }
    std::vector<std::string> index;
    // emplace_back(1, c) builds a one-character string; A to Z plus "#" gives 27 titles, letters
    // without a section included.
    for (char c = 'A'; c <= 'Z'; ++c) index.emplace_back(1, c);
    index.push_back("#");
    auto* page =
        content.makeSubview<TablePage>(pageFrame(content), TableViewStyle::Plain, sections, index);
    // The row height is set after the constructor's reload, so reloadData runs again to apply it;
    // the other 50-point pages repeat the same pair of calls.
    page->table()->setRowHeight(50);
    page->table()->reloadData();
    // {1, 1} is the second row of section B, selected without animation or scrolling.
    page->table()->selectRowAtIndexPath({1, 1}, false, TableViewScrollPosition::None);
    // Scrolled a little, so section B's header stays at the top over its rows.
    page->table()->setContentOffset({0, 140});
}

void buildGrouped(View& content) {
    using Style = TableViewCellStyle;
    using Accessory = TableViewCellAccessoryType;
    // The third section has no header, only a footer, and holds the single switch row.
    std::vector<Section> sections{
        {"账号",
         {},
         {{"账号", "13800138000", Style::Value1, Accessory::DisclosureIndicator},
          {"余额",
           "12.50元",
           Style::Value1,
           Accessory::DisclosureIndicator,
           {},
           TableViewCellSelectionStyle::Gray}}},
        {"拨打设置",
         {},
         {{"智能拨打", {}, Style::Default, Accessory::Checkmark, "callingSet.png"},
          {"回拨", {}, Style::Default, Accessory::None, "DisplaySet.png"},
          {"直拨", {}, Style::Default, Accessory::None, "countryNunberSet.png"}}},
        {{},
         "温馨提示：非Wifi状态下直拨消耗流量约4K/秒，建议您选择智能拨打。",
         {{"自动登录",
           {},
           Style::Default,
           Accessory::None,
           {},
           TableViewCellSelectionStyle::None,
           true,
           true}}},
    };
    auto* page =
        content.makeSubview<TablePage>(pageFrame(content), TableViewStyle::Grouped, sections);
    // The grey row shows a grouped row's selected look.
    page->table()->selectRowAtIndexPath({0, 1}, false, TableViewScrollPosition::None);
}

void buildCellStyles(View& content) {
    using Style = TableViewCellStyle;
    using Accessory = TableViewCellAccessoryType;
    // Rows that leave out the image or selection style take Row's defaults: no image, Blue
    // selection, no switch.
    std::vector<Section> sections{
        {"Default, Value1, Value2, Subtitle",
         {},
         {{"默认样式",
           {},
           Style::Default,
           Accessory::DisclosureIndicator,
           "contact_default_head.png"},
          {"标题", "详细值", Style::Value1, Accessory::Checkmark},
          {"手机", "138 0013 8000", Style::Value2, Accessory::DetailDisclosureButton},
          {"张三", "上次通话 昨天 21:14", Style::Subtitle, Accessory::None,
           "contact_default_head.png"}}},
        {"Selected: blue, grey; an accessory view",
         {},
         {{"蓝色选中", "详细值", Style::Value1, Accessory::DisclosureIndicator},
          {"灰色选中",
           "副标题",
           Style::Subtitle,
           Accessory::DetailDisclosureButton,
           {},
           TableViewCellSelectionStyle::Gray},
          {"开关",
           {},
           Style::Default,
           Accessory::None,
           {},
           TableViewCellSelectionStyle::None,
           true,
           true}}},
    };
    auto* page =
        content.makeSubview<TablePage>(pageFrame(content), TableViewStyle::Plain, sections);
    page->table()->setRowHeight(50);
    page->table()->reloadData();
    // Selected on the cells themselves, the blue and grey rows of section 1, so both show as
    // selected together.
    page->table()->cellForRowAtIndexPath({1, 0})->setSelected(true);
    page->table()->cellForRowAtIndexPath({1, 1})->setSelected(true);
}

void tablePagesBuildEditing(View& content) {
    // One section with no header, footer or rows; the loop below fills it.
    std::vector<Section> sections{{{}, {}, {}}};
    for (const char* text :
         {"系统消息：充值成功", "系统消息：话费到账", "系统消息：新版本", "系统消息：活动通知"}) {
        // rows.size() is read before the push, so the number appended runs from 1 to 4.
        sections[0].rows.push_back({text, "2013-05-0" + std::to_string(sections[0].rows.size() + 1),
                                    TableViewCellStyle::Subtitle});
    }
    auto* page =
        content.makeSubview<TablePage>(pageFrame(content), TableViewStyle::Plain, sections);
    page->table()->setRowHeight(50);
    page->table()->reloadData();
    // Editing is turned on after the reload at the new row height.
    page->table()->setEditing(true);
    // As a tap on the second row's red control would: its "删除" button comes up.
    if (auto* control = page->table()->cellForRowAtIndexPath({0, 1})->findChild<Control*>(
            "table.editingControl")) {
        // Sent only when the cell holds a child with that name.
        control->sendActionsForControlEvents(TouchUpInside);
    }
}

void buildScrollIndicators(View& content) {
    auto* scroll = content.makeSubview<ScrollView>(pageFrame(content));
    scroll->setBackgroundColor(Color::white(0.95));
    // Content is 960 by 1200: three columns 280 wide at x 20, 340 and 660, and four rows 260 tall
    // at y 20, 320, 620 and 920, leave 20 points beyond the last tile.
    scroll->setContentSize({960, 1200});
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            auto* tile =
                scroll->makeSubview<View>(Rect{20.0 + 320 * column, 20.0 + 300 * row, 280, 260});
            // Red rises by 50 per column (60 to 160) and green by 30 per row (120 to 210), so each
            // tile has its own colour.
            tile->setBackgroundColor(Color::rgb(60 + 50 * column, 120 + 30 * row, 200));
            tile->setCornerRadius(10);
            // Numbers the tiles 1 to 12, row by row.
            tile->makeSubview<Label>(Rect{20, 20, 240, 30},
                                     "第 " + std::to_string(row * 3 + column + 1) + " 块");
        }
    }
    // The offset comes first, so the indicators are flashed at the scrolled position.
    scroll->setContentOffset({200, 350});
    scroll->flashScrollIndicators();
}

const GalleryPageRegistration kPlain{"Tables", "plain_index", buildPlainWithIndex};
const GalleryPageRegistration kGrouped{"Tables", "grouped", buildGrouped};
const GalleryPageRegistration kTablePagesStyles{"Tables", "cell_styles", buildCellStyles};
const GalleryPageRegistration kTablePagesEditing{"Tables", "editing", tablePagesBuildEditing};
const GalleryPageRegistration kIndicators{"ScrollViews", "indicators", buildScrollIndicators};

}  // namespace
}  // namespace gallery
