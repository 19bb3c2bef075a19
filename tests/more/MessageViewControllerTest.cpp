// The message centre: system messages from the local operator's /sysmsg/ answer through the
// real reply handling into the store, then shown as date lines and bubbles, all marked read;
// bubble sizes from the text estimate, dates in the device's zone, link taps and "充值".
#include "more/MessageViewController.h"

#include "Common/DB_SystemMessage.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "LogicLayer/source/LocalTimeStamp.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "tests/more/MoreScreenFixture.h"
#include "tests/support/ScopedTimeZone.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::MoreScreenFixture;
using netphone::test::ScopedTimeZone;
using operator_sim::HttpServerReply;

// Hands a finished /sysmsg/ reply to PublicFunc::SaveSysMessageSetting, so its messages reach
// DB_SystemMessage, and raises flags that the tests poll with waitFor.
class SysMsgReplyToStore : public NetPhoneServerControllerDelegate {
public:
    // done is raised on success and on failure alike, so a wait on it ends either way; failed
    // tells the two outcomes apart afterwards.
    bool done = false;
    bool failed = false;
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string&, int) override {
        // The reply is stored before done is set, so once a wait sees done the store already holds
        // the messages.
        PublicFunc::SaveSysMessageSetting(reply);
        done = true;
    }
    void requestNetPhoneServerFailed(int) override { done = failed = true; }
};

class MessageViewControllerTest : public MoreScreenFixture {
protected:
    void SetUp() override {
        // Every listed scheme gets an opener that reports success, so link taps in these tests
        // land in the application's opened-URL list that opened() reads.
        for (const char* scheme : {"http", "https", "tel", "ftp", "file"}) {
            Application::shared().setOpenerForScheme(scheme, [](const std::string&) { return true; });
        }
    }
    // DB_SystemMessage is reached through instance() everywhere, so it is reset after each test;
    // without this, messages stored by one test would show up in the next test's centre.
    void TearDown() override { DB_SystemMessage::resetInstance(); }

    // Builds the tab shell only on the first call, so a second call in the same test pushes
    // another centre onto the same More stack; the callback selects a tab by index, and the
    // recharge button uses it.
    std::shared_ptr<MessageViewController> openCentre() {
        if (!tabs_) showShell();
        auto centre = std::make_shared<MessageViewController>(DB_SystemMessage::instance(),
                                                              [this](int index) { tabs().setSelectedIndex(index); });
        // push lets the 400 ms slide run, so the table is laid out before its rows or labels are
        // read.
        push(centre);
        return centre;
    }

    // Inserts one message straight into the store with the given markup text, time stamp, title
    // and id; a failed insert stops only this helper, and the test carries on.
    void store(const std::string& text, const std::string& time, const std::string& title, const std::string& id) {
        ASSERT_TRUE(DB_SystemMessage::instance().insertData(text, time, title, id, "1"));
    }

    // The bubbles' text labels on screen, top to bottom.
    std::vector<AttributedLabel*> bubbleLabels() const {
        // Cells the table put aside are hidden and still found.
        auto labels = ui_.allOfType<AttributedLabel>();
        // Labels whose cells are hidden are dropped, so only the bubbles actually showing are
        // counted.
        std::erase_if(labels, [](AttributedLabel* l) { return !l->isVisible(); });
        // Sorting by each label's origin in window coordinates (convertPoint to nullptr) makes
        // index 0 the topmost bubble on screen.
        std::sort(labels.begin(), labels.end(), [](AttributedLabel* a, AttributedLabel* b) {
            return a->convertPoint({0, 0}, nullptr).y < b->convertPoint({0, 0}, nullptr).y;
        });
        return labels;
    }

    // A reference to the application's list of opened URLs; the link test compares its size before
    // and after each tap.
    const std::vector<std::string>& opened() const { return Application::shared().openedURLs(); }
};

// Runs a real request against the local operator, stores the reply, opens the centre, and then
// checks the rows, the rendered text, the colours and the read flags in that order.
TEST_F(MessageViewControllerTest, MessagesFromTheOperatorAreShownAsBubblesAndAllMarkedRead) {
    // Two messages carrying markup: a red font run followed by a web link, and a blue font run
    // with a stroke colour followed by an image tag; neither carries a time.
    nlohmann::json reply = {
        {"result", 0},
        {"reason", ""},
        {"syslist",
         {{{"id", "71"}, {"title", "充值优惠"},
           {"content", "<font color='red'>充值100元送50元</font>，详情见 http://127.0.0.1/m"}},
          {{"id", "72"}, {"title", "系统通知"},
           {"content", "<font color='blue' strokeColor='gray'>新版本</font>已发布<img src='new.png' width='20' height='20'>"}}}}};
    // Answers the next request to /sysmsg/ once with this JSON.
    server_.scriptOnce("/sysmsg/", HttpServerReply::json(reply.dump()));

    SysMsgReplyToStore delegate;
    NetPhoneServerController request;
    request.setDelegate(&delegate);
    // A GET for the system-message type with an empty parameter dictionary; /sysmsg/ is the only
    // path scripted.
    request.requestHttpServerType(NetPhoneHttpTypeGet, NetPhoneServerTypeSysMsg, platform::Value(platform::Value::Dictionary{}));
    // Waits up to the default 10 seconds, draining the UI on each poll, then asserts that the
    // request did not fail.
    ASSERT_TRUE(waitFor([&] { return delegate.done; }));
    ASSERT_FALSE(delegate.failed);
    // What the More tab's message button counts.
    EXPECT_EQ(DB_SystemMessage::instance().unreadMessage(), 2);

    auto centre = openCentre();
    EXPECT_EQ(centre->title(), "消息中心");
    // Two rows per message: its date, then its bubble; the newest stored first.
    const auto& rows = centre->chatArray();
    // Four rows, two per message.
    ASSERT_EQ(rows.size(), 4u);
    // Date rows sit at even indices and bubble rows at odd ones.
    EXPECT_TRUE(rows[0].date && rows[2].date);
    EXPECT_EQ(rows[1].title, "系统通知");
    EXPECT_EQ(rows[3].title, "充值优惠");
    // The reply carries no time, yet a date line for today on the sandbox clock is expected; the
    // format is two spaces, yy-mm-dd and a space, so a clock at 2026-12-16 gives "  26-12-16 ".
    const std::string today = formatLocalTime(sandbox_.clock()->wallNow(), "  %y-%m-%d ");
    EXPECT_NE(ui_.findLabel(today), nullptr);

    const auto labels = bubbleLabels();
    ASSERT_EQ(labels.size(), 2u);
    // The markup is gone from the plain text, and the image tag leaves one trailing space after
    // 已发布.
    EXPECT_EQ(labels[0]->text(), "新版本已发布 ");
    EXPECT_EQ(labels[1]->text(), "充值100元送50元，详情见 http://127.0.0.1/m");
    // The first character of the other bubble keeps the red of its font tag.
    EXPECT_EQ(labels[1]->attributedText().attributesAtIndex(0).foregroundColor, Color::redColor());
    EXPECT_NE(ui_.findLabel("系统通知"), nullptr);
    ui_.savePng();

    // getAllData's result tests true only when the read worked, so it is asserted before the loop.
    const auto stored = DB_SystemMessage::instance().getAllData();
    ASSERT_TRUE(stored);
    // The streamed title names whichever message was left unread.
    for (const auto& message : *stored) EXPECT_EQ(message.msg_IsRead, "YES") << message.msg_title;
    EXPECT_EQ(DB_SystemMessage::instance().unreadMessage(), 0);
}

// Opens the centre with one stored message, then lets a reply that holds that message again, plus
// a new one, arrive while the centre is on screen.
TEST_F(MessageViewControllerTest, AMessageArrivingWhileTheCentreIsOpenJoinsItAndIsRead) {
    // Id 70 is stored first, so the reply below repeats it.
    store("<font color='blue'>旧消息</font>", "2026-12-01 10:00:00", "旧公告", "70");
    auto centre = openCentre();
    ASSERT_EQ(bubbleLabels().size(), 1u);

    // The operator's reply comes in while the centre is on screen (it was opened by the
    // notification of this very message).
    nlohmann::json reply = {{"result", 0},
                            {"reason", ""},
                            {"syslist",
                             {{{"id", "70"}, {"title", "旧公告"}, {"content", "<font color='blue'>旧消息</font>"}},
                              {{"id", "71"}, {"title", "新公告"}, {"content", "<font color='red'>新消息</font>"}}}}};
    server_.scriptOnce("/sysmsg/", HttpServerReply::json(reply.dump()));
    SysMsgReplyToStore delegate;
    NetPhoneServerController request;
    request.setDelegate(&delegate);
    request.requestHttpServerType(NetPhoneHttpTypeGet, NetPhoneServerTypeSysMsg, platform::Value(platform::Value::Dictionary{}));
    ASSERT_TRUE(waitFor([&] { return delegate.done; }));
    // Waits for exactly two bubbles: id 70 is not shown twice, and id 71 joins without the centre
    // being reopened.
    ASSERT_TRUE(waitFor([&] { return bubbleLabels().size() == 2u; }));
    const auto labels = bubbleLabels();
    // The new message is drawn on top, in the red of its font tag.
    EXPECT_EQ(labels[0]->text(), "新消息");
    EXPECT_EQ(labels[0]->attributedText().attributesAtIndex(0).foregroundColor, Color::redColor());
    EXPECT_EQ(labels[1]->text(), "旧消息");
    EXPECT_EQ(DB_SystemMessage::instance().unreadMessage(), 0) << "shown, so read";
    ui_.savePng("joined");

    // A reply that adds nothing leaves the rows as they are.
    const auto rows = centre->chatArray().size();
    // The same reply once more, so every id in it is already stored.
    server_.scriptOnce("/sysmsg/", HttpServerReply::json(reply.dump()));
    SysMsgReplyToStore again;
    NetPhoneServerController second;
    second.setDelegate(&again);
    second.requestHttpServerType(NetPhoneHttpTypeGet, NetPhoneServerTypeSysMsg, platform::Value(platform::Value::Dictionary{}));
    ASSERT_TRUE(waitFor([&] { return again.done; }));
    // Drains posted work, so any refresh caused by the second reply has run before the rows are
    // counted.
    ui_.drain();
    EXPECT_EQ(centre->chatArray().size(), rows);
}

// The recharge button selects the tab through the callback that openCentre passes in.
TEST_F(MessageViewControllerTest, RechargeButtonGoesToTheRechargeTab) {
    auto centre = openCentre();
    ASSERT_TRUE(ui_.tap(ui_.button("充值")));
    // 400 ms lets any animation started by the tap finish before the checks.
    ui_.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(tabs().selectedIndex(), MessageViewController::kRechargeTabIndex);
    // The More stack is left holding a single controller after the tap.
    EXPECT_EQ(moreNavigation().viewControllers().size(), 1u);
}

// With an empty store the centre has no rows and still offers 充值.
TEST_F(MessageViewControllerTest, NoMessagesGiveAnEmptyListWithTheRechargeButton) {
    auto centre = openCentre();
    EXPECT_TRUE(centre->chatArray().empty());
    EXPECT_NE(ui_.findButton("充值"), nullptr);
    ui_.savePng();
}

// The bubble estimate: empty text 280 by 65; one short line th + 70; a text that wraps gets
// a 270-wide label and 20 more per wrap.
TEST_F(MessageViewControllerTest, RowHeightsFollowTheTextEstimate) {
    const std::string title = "标题";
    // th is the title's height at width 270 in 16-point type, capped at 40, plus 15; a title
    // measuring 19 gives th = 34.
    const double th = std::min(40.0, Font::systemFontOfSize(16).measure(title, 270).height) + 15;
    // The width of one CJK character in the 15-point text font.
    const double characterWidth = Font::systemFontOfSize(15).measure("一").width;
    // Characters per estimated line of 263 points, rounded up; a character 15 wide gives
    // ceil(17.53) = 18.
    const int perLine = static_cast<int>(std::ceil(263 / characterWidth));
    auto repeated = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "一";
        return text;
    };
    // One and a half lines of text, so the estimate wraps once; at 18 per line that is 27
    // characters.
    const std::string oneWrap = repeated(perLine + perLine / 2);
    // Two and a half lines, so two wraps; at 18 per line that is 45 characters.
    const std::string twoWraps = repeated(2 * perLine + perLine / 2);

    struct Row {
        const char* name;
        std::string text;
        double height;
    };
    // Empty text and text of carriage returns only both give the bare 65; with th = 34, one short
    // line gives 104, one wrap 99 and two wraps 119, and a line feed counts like one wrap.
    const Row rows[] = {
        {"empty", "", 65},
        {"one_line", "你好", th + 70},
        {"carriage_returns_only", "\r\r", 65},
        {"one_wrap", oneWrap, th + 20 + 15 + 30},
        {"two_wraps", twoWraps, th + 40 + 15 + 30},
        {"line_feed", "第一行\n第二行", th + 20 + 15 + 30},
    };
    for (const Row& row : rows) {
        // bubbleRowHeight is static, so the estimate is checked without a centre on screen.
        EXPECT_DOUBLE_EQ(MessageViewController::bubbleRowHeight(row.text, title), row.height) << row.name;
    }

    auto centre = openCentre();
    // bubbleView hands back a view that the test owns; its first subview is the bubble picture,
    // which is 280 by 65 for empty text.
    View* empty = centre->bubbleView("", title);
    EXPECT_EQ(empty->subviews().front()->frame().size, (Size{280, 65}));
    View* wrapped = centre->bubbleView(twoWraps, title);
    // The text label is looked for among the children of the bubble's last subview, the content
    // view.
    auto* label = [&]() -> AttributedLabel* {
        for (View* v : wrapped->subviews().back()->subviews())
            if (auto* l = dynamic_cast<AttributedLabel*>(v)) return l;
        return nullptr;
    }();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->frame().width(), 270);
    // The title strip covers the bubble's top left corner, (15, 0) in the bubble row, 280 wide,
    // whole: inside its superview, which is all that is drawn of it.
    View* content = wrapped->subviews().back();
    View* strip = nullptr;
    // The strip is found by its object name; if several carried that name, the last one would be
    // kept.
    for (View* v : content->subviews())
        if (v->objectName() == "message.titleStrip") strip = v;
    ASSERT_NE(strip, nullptr);
    // Strip and label frames are relative to the content view, so its origin is added to get
    // positions in the bubble row.
    EXPECT_EQ(content->frame().x() + strip->frame().x(), 15);
    EXPECT_EQ(content->frame().y() + strip->frame().y(), 0);
    EXPECT_EQ(strip->frame().width(), 280);
    EXPECT_GE(strip->frame().x(), 0);
    EXPECT_GE(strip->frame().y(), 0);
    EXPECT_LE(strip->frame().maxX(), content->frame().width());
    // The text starts 5 below the strip's bottom, at x 25 of the row as before.
    EXPECT_EQ(content->frame().x() + label->frame().x(), 25);
    // The label's top in the row is 5 + th + 5; with th = 34 that is 44.
    EXPECT_EQ(content->frame().y() + label->frame().y(), 5 + th + 5);
    // The test owns both bubbles and frees them here.
    delete empty;
    delete wrapped;
}

// The stored stamp is the device's local time; the date line shows that day in any zone.
TEST_F(MessageViewControllerTest, DateLineShowsTheStoredDayInTheDeviceZone) {
    // Stamps near either end of a day: read as UTC and shown at UTC+8, 2013-05-01 23:30 would fall
    // on 05-02 at 07:30, so each zone must still show the stored day.
    store("夜间消息", "2013-05-01 23:30:00", "通知", "1");
    store("凌晨消息", "2013-12-31 00:10:00", "通知", "2");
    // The same stored rows are checked under both zones.
    for (const char* zone : {"Asia/Shanghai", "UTC"}) {
        SCOPED_TRACE(zone);
        ScopedTimeZone tz(zone);
        // Built without a shell or a tab callback; initData fills chatArray directly, so no screen
        // is needed to read the date rows.
        MessageViewController centre(DB_SystemMessage::instance(), nullptr);
        centre.initData();
        ASSERT_EQ(centre.chatArray().size(), 4u);
        EXPECT_EQ(formatLocalTime(*centre.chatArray()[0].date, "  %y-%m-%d "), "  13-12-31 ");
        EXPECT_EQ(formatLocalTime(*centre.chatArray()[2].date, "  %y-%m-%d "), "  13-05-01 ");
    }
    // Finally the centre is opened on screen in Shanghai time, to see both date labels drawn.
    ScopedTimeZone tz("Asia/Shanghai");
    openCentre();
    EXPECT_NE(ui_.findLabel("  13-05-01 "), nullptr);
    EXPECT_NE(ui_.findLabel("  13-12-31 "), nullptr);
}

// The separator line runs up to the date from both sides, never through it.
TEST_F(MessageViewControllerTest, TheDateLineStopsEitherSideOfTheDate) {
    // Pinning the zone keeps the stored day, and so the label text, fixed.
    ScopedTimeZone tz("Asia/Shanghai");
    store("通知内容", "2026-12-16 10:00:00", "通知", "1");
    openCentre();
    Label* date = ui_.findLabel("  26-12-16 ");
    ASSERT_NE(date, nullptr);
    View* row = date->superview();
    // The drawn text's extent is the label's origin plus its fitted size, which can be narrower
    // than the label's frame; the lines must stay clear of that extent.
    const Rect text{date->frame().origin, date->sizeThatFits(date->frame().size)};
    ASSERT_GT(text.width(), 0);
    // The text must not hang below its row.
    EXPECT_LE(text.maxY(), row->frame().height());

    std::vector<Rect> lines;
    // Only line.png images in the same row as the date label count as the separator.
    for (auto* image : ui_.allOfType<ImageView>())
        if (image->superview() == row && image->image().name() == "line.png") lines.push_back(image->frame());
    ASSERT_FALSE(lines.empty());
    double leftmost = row->frame().width(), rightmost = 0;
    for (const Rect& line : lines) {
        EXPECT_TRUE(line.intersection(text).isEmpty())
            << "line " << line.minX() << "-" << line.maxX() << " crosses the date " << text.minX() << "-" << text.maxX();
        leftmost = std::min(leftmost, line.minX());
        rightmost = std::max(rightmost, line.maxX());
    }
    // Together the pieces reach from 0 to 320, the row's full width, while leaving a gap around
    // the text.
    EXPECT_EQ(leftmost, 0);
    EXPECT_EQ(rightmost, 320);
    ui_.savePng();
}

TEST_F(MessageViewControllerTest, AnUnreadableTimeGivesNoDateLine) {
    // The slashes and the missing seconds make this stamp unreadable.
    store("时间坏了", "2013/05/01 23:30", "通知", "1");
    // The format is right, but February has no 30th.
    store("日期不存在", "2013-02-30 10:00:00", "通知", "2");
    store("好的", "2013-05-01 23:30:00", "通知", "3");
    auto centre = openCentre();
    const auto& rows = centre->chatArray();
    ASSERT_EQ(rows.size(), 4u);
    // Only the readable message gets a date row, and it sorts first.
    EXPECT_TRUE(rows[0].date);
    EXPECT_EQ(rows[1].text, "好的");
    // The two unreadable messages follow as bubbles, with no date row before either of them.
    EXPECT_FALSE(rows[2].date);
    EXPECT_FALSE(rows[3].date);
    ui_.savePng();
}

TEST_F(MessageViewControllerTest, LinkTapsOpenWebLinksAndCallOnlyAfterTheAlert) {
    // A web link, an FTP link and a bare digit run that the label treats as a phone number.
    store("官网 http://127.0.0.1/a 文件 ftp://127.0.0.1/f 客服 4008001234", "2013-05-01 10:00:00", "链接", "1");
    openCentre();
    const auto labels = bubbleLabels();
    ASSERT_EQ(labels.size(), 1u);
    const std::size_t before = opened().size();

    // A web link opens on the tap itself.
    tapText(*labels[0], "http://127.0.0.1/a");
    ASSERT_EQ(opened().size(), before + 1);
    EXPECT_EQ(opened().back(), "http://127.0.0.1/a");

    tapText(*labels[0], "ftp://127.0.0.1/f");
    ASSERT_EQ(opened().size(), before + 2);
    EXPECT_EQ(opened().back(), "ftp://127.0.0.1/f");

    tapText(*labels[0], "4008001234");
    // The number does not open at once; a call alert comes up first.
    EXPECT_EQ(opened().size(), before + 2);
    ui_.savePng("call_alert");
    ASSERT_TRUE(ui_.tap(ui_.button("呼叫")));
    ui_.advance(std::chrono::milliseconds(500));
    ASSERT_EQ(opened().size(), before + 3);
    // Confirming with 呼叫 opens the number with a tel: prefix.
    EXPECT_EQ(opened().back(), "tel:4008001234");
}

// The estimate counts 20 points a line and wraps every 263 points; the label lays the text
// out in taller lines and breaks before words and closing punctuation that do not fit. A
// long message's last line stays inside its bubble, clear of the lower edge.
TEST_F(MessageViewControllerTest, ALongMessagesLastLineStaysInsideItsBubble) {
    // A long promotion that mixes CJK text, digits, a URL and closing punctuation, so the label's
    // own line breaks can differ from the estimate.
    const std::string promotion =
        "尊敬的用户：为回馈广大用户的支持，本月起充值100元送50元话费，充值200元送120元话费，充值300元送200元话费。"
        "赠送话费将在充值成功后24小时内到账，可用于拨打国内长途和国际长途。详情请访问 http://127.0.0.1/m/offer "
        "或拨打客服热线4008001234咨询。活动时间有限，送完即止，先到先得。本活动最终解释权归本公司所有，活动截止到本月底结束";
    std::string manyLines;
    // Twelve short lines, each ended by a line feed, then 结束, so the estimate has many line feeds
    // to count.
    for (int i = 1; i <= 12; ++i) manyLines += "第" + std::to_string(i) + "行\n";
    manyLines += "结束";
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"promotion", promotion},
        {"paragraphs_and_words",
         "第一段很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长\n"
         "第二段很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长\n"
         "第三段 some English words that wrap at word boundaries differently from characters 结束"},
        {"many_short_lines", manyLines},
        {"markup", "<font color='red'>" + promotion + "</font>"},
    };
    auto centre = openCentre();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A unique_ptr owns each bubble and frees it at the end of the pass.
        std::unique_ptr<View> bubble(centre->bubbleView(c.text, "充值优惠"));
        EXPECT_EQ(bubble->frame().height(), MessageViewController::bubbleRowHeight(c.text, "充值优惠"))
            << "the row is as tall as the bubble";
        // The bubble's first subview is its picture; the label lives in the last subview.
        auto* picture = bubble->subviews().front();
        AttributedLabel* label = nullptr;
        for (View* v : bubble->subviews().back()->subviews())
            if (auto* l = dynamic_cast<AttributedLabel*>(v)) label = l;
        ASSERT_NE(label, nullptr);
        // The last character's drawn rects give the bottom of the last laid-out line.
        const int last = label->attributedText().length() - 1;
        const auto rects = label->rectsForRange({last, 1});
        ASSERT_FALSE(rects.empty());
        // Converted into bubble coordinates, so it can be compared with the picture's frame.
        const double lastLineBottom = label->convertPoint({0, rects.back().maxY()}, bubble.get()).y;
        // The last line must end at least 5 points above the picture's lower edge.
        EXPECT_LE(lastLineBottom, picture->frame().maxY() - 5);
        EXPECT_LE(lastLineBottom, label->convertPoint({0, label->bounds().height()}, bubble.get()).y)
            << "inside the label";
    }

    // In the list as opened, the row is as tall as the grown bubble and the last line is drawn
    // above the row's lower edge.
    store(promotion, "2026-12-14 10:00:00", "充值优惠", "1");
    // A second centre is pushed on the shell already shown, now with the promotion stored.
    auto shown = openCentre();
    ASSERT_FALSE(shown->chatArray().empty());
    // The last row is the promotion's bubble, which follows its date row.
    const double rowHeight = shown->chatArray().back().height;
    EXPECT_EQ(rowHeight, MessageViewController::bubbleRowHeight(promotion, "充值优惠"));
    const auto labels = bubbleLabels();
    ASSERT_EQ(labels.size(), 1u);
    const auto lastRects = labels[0]->rectsForRange({labels[0]->attributedText().length() - 1, 1});
    ASSERT_FALSE(lastRects.empty());
    const double lastLineBottom = labels[0]->convertPoint({0, lastRects.back().maxY()}, nullptr).y;
    // The label's grandparent is the row's view; converting rowHeight from it gives the row's
    // bottom on screen.
    const double rowBottom = labels[0]->superview()->superview()->convertPoint({0, rowHeight}, nullptr).y;
    EXPECT_LE(lastLineBottom, rowBottom - 5);
    ui_.savePng();
}

}  // namespace
