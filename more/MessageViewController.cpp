#include "more/MessageViewController.h"

#include "Common/DB_SystemMessage.h"
#include "Common/SystemMessageNotifications.h"
#include "LogicLayer/source/LocalTimeStamp.h"
#include "more/ChatCustomCell.h"
#include "screens/markup/ChargeJump.h"
#include "screens/markup/MarkupLabelRecipe.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <map>

using namespace platform::ui;

namespace {

constexpr double kContentWidth = 270;
constexpr double kWrapAt = 263;
constexpr double kLineStep = 20;
constexpr double kBubbleExtraHeight = 30;
// The content stands 5 below the bubble's top, the text 5 below the title block.
constexpr double kContentTop = 5;
constexpr double kTextGap = 5;
// The least room between the text's last line and the bubble's lower edge.
constexpr double kTextBottomMargin = 5;


// Removes every carriage return: the estimate and the label see the same text.
std::string withoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

}  // namespace

MessageViewController::MessageViewController(DB_SystemMessage& store, std::function<void(int)> selectTab)
    : store_(store), selectTab_(std::move(selectTab)) {}

void MessageViewController::viewDidLoad() {
    setTitle("消息中心");
    const double screenHeight = Screen::main().isTall() ? 568 : 480;
    view()->makeSubview<ImageView>(Rect{0, 0, 320, screenHeight}, Image::named("background.png"));
    view()->setBackgroundColor(Color::clearColor());

    chatArray_.clear();
    messageString_.clear();

    chatTableView_ = view()->makeSubview<TableView>(Rect{0, 0, 320, Screen::main().isTall() ? 504.0 : 416.0}, TableViewStyle::Plain);
    chatTableView_->setBackgroundColor(Color::clearColor());
    chatTableView_->setSeparatorColor(Color::clearColor());
    chatTableView_->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    auto self = std::static_pointer_cast<MessageViewController>(shared_from_this());
    chatTableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    chatTableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));

    initData();

    // Messages that arrive while the centre is open join it (and are read, as those shown).
    // A notification of a new message opens the centre as the client becomes active, before the
    // message request of that activation has stored it: read only once, the centre would miss
    // the very message it was opened for.
    std::weak_ptr<MessageViewController> weak = self;
    messagesAdded_ = platform::ScopedObserver(platform::NotificationCenter::defaultCenter(),
                                              system_message::kMessagesAddedNotification,
                                              [weak](const std::string&, const platform::Value&) {
                                                  auto centre = weak.lock();
                                                  if (!centre) return;
                                                  centre->chatArray_.clear();
                                                  centre->initData();
                                                  centre->chatTableView_->reloadData();
                                              });
}

void MessageViewController::initData() {
    // A store that cannot be read shows an empty list.
    const auto messages = store_.getAllData().value_or(std::vector<SystemMessageRecord>{});
    for (const SystemMessageRecord& message : messages) {
        // The stamp is the device's local time as it was stored; a stamp that cannot be read
        // leaves the message without its date line.
        if (const auto date = parseLocalTimeStamp(message.msg_time)) {
            ChatRow dateRow;
            dateRow.date = *date;
            chatArray_.push_back(dateRow);
        }
        if (message.msg_IsRead == "NO") store_.updateData(message.msg_id);
        ChatRow bubble;
        bubble.text = message.msg_text;
        bubble.title = message.msg_title;
        bubble.height = bubbleRowHeight(bubble.text, bubble.title);
        chatArray_.push_back(std::move(bubble));
    }
}

void MessageViewController::viewWillAppear(bool) {
    if (chatTableView_) chatTableView_->reloadData();
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(markup::makeChargeBarButtonItem("message.charge", [weak] {
        if (auto self = std::static_pointer_cast<MessageViewController>(weak.lock())) self->jumpChargeView();
    }));
}

void MessageViewController::jumpChargeView() { markup::jumpToRechargeTab(*this, selectTab_); }

// --- Rows --------------------------------------------------------------------------------

int MessageViewController::numberOfRowsInSection(TableView&, int) { return static_cast<int>(chatArray_.size()); }

double MessageViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    return row < chatArray_.size() ? chatArray_[row].height : 0;
}

TableViewCell* MessageViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = tableView.makeCell<ChatCustomCell>();
    const ChatRow& row = chatArray_.at(static_cast<std::size_t>(indexPath.row));
    if (row.date) {
        fillDateRow(*cell->contentView(), *row.date);
    } else {
        cell->contentView()->addSubview(bubbleView(row.text, row.title));
    }
    return cell;
}

void MessageViewController::fillDateRow(View& content, platform::Clock::WallTime date) {
    constexpr double kDateX = 135;
    constexpr double kRowWidth = 320;
    auto* label = content.makeSubview<Label>(Rect{kDateX, 0, kRowWidth, 20});
    label->setFont(Font::systemFontOfSize(10));
    label->setTextColor(Color::white(151.0 / 255));
    label->setBackgroundColor(Color::clearColor());
    label->setText(formatLocalTime(date, "  %y-%m-%d "));
    // The line runs up to the date from either side instead of through it; the blanks around
    // the date are the gaps.
    const double dateEnd = kDateX + label->sizeThatFits(label->frame().size).width;
    content.makeSubview<ImageView>(Rect{0, 10, kDateX, 2}, Image::named("line.png"));
    content.makeSubview<ImageView>(Rect{dateEnd, 10, kRowWidth - dateEnd, 2}, Image::named("line.png"));
}

// --- Bubbles -----------------------------------------------------------------------------

MessageViewController::BubbleSize MessageViewController::estimate(const std::string& rawText,
                                                                 const std::string& title) {
    const QString text = QString::fromStdString(withoutCarriageReturns(rawText));
    BubbleSize size;
    if (text.isEmpty()) {
        size.bottom = 20 + 15;
        return size;
    }
    const double titleHeight =
        std::min(40.0, Font::systemFontOfSize(16).measure(title, kContentWidth).height) + 15;
    size.titleHeight = titleHeight;

    const Font font = Font::systemFontOfSize(15);
    std::map<char32_t, double> widths;  // one measurement per character
    double x = 0, y = titleHeight, w = 0, b = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character: measured once, counted once.
        char32_t c = text.at(i).unicode();
        QString character = text.mid(i, 1);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            character = text.mid(i, 2);
            ++i;
        }
        if (c == U'\n') {
            y += kLineStep;
            b = y;
        }
        if (x >= kWrapAt) {
            y += kLineStep;
            w = kContentWidth;
            b = y;
            x = 0;
        }
        auto known = widths.find(c);
        if (known == widths.end()) {
            known = widths.emplace(c, std::min(kContentWidth, font.measure(character.toStdString()).width)).first;
        }
        const bool narrow = w < kContentWidth;
        x += known->second;
        if (narrow) w = x;
    }
    if (b == 0) b = titleHeight + 25;
    size.labelWidth = w;
    size.bottom = b + 15;
    return size;
}

// The estimate counts 20 points a line and a wrap every 263 points; the text as laid out takes
// taller lines in this font, and a line breaks before a word or a closing punctuation mark that
// does not fit. A long message would lose its last line below the bubble's edge: the bubble
// then grows to hold the text.
void MessageViewController::BubbleSize::holdText(double laidOutTextHeight) {
    const double textBottom = titleHeight + kTextGap + laidOutTextHeight;
    const double visibleBottom = bottom + kBubbleExtraHeight - kContentTop - kTextBottomMargin;
    if (textBottom > visibleBottom) bottom += std::ceil(textBottom - visibleBottom);
}

double MessageViewController::bubbleRowHeight(const std::string& rawText, const std::string& title) {
    BubbleSize size = estimate(rawText, title);
    if (size.titleHeight > 0) {
        AttributedLabel label(Rect{0, 0, size.labelWidth, 0});
        label.setNumberOfLines(0);
        markup::creatAttributedLabel(withoutCarriageReturns(rawText), label, nullptr);
        size.holdText(label.sizeThatFits(Size{size.labelWidth, 0}).height);
    }
    return size.bottom + kBubbleExtraHeight;
}

// The title strip reaches 10 points left of the content and 5 above it, over the bubble's
// rounded corner. Subviews are drawn only inside their superview here, so the content view
// reaches that far too: its frame and its children are moved by this bleed, which leaves every
// child where the bubble's layout puts it.
constexpr Point kTitleBleed{10, 5};

View* MessageViewController::assembleMessageAtIndex(const std::string& rawText, const std::string& title) {
    const std::string text = withoutCarriageReturns(rawText);
    BubbleSize size = estimate(text, title);
    auto* content = new View(Rect{0, 0, kContentWidth + kTitleBleed.x, size.bottom + kTitleBleed.y});
    if (!text.empty()) {
        const double th = size.titleHeight;
        auto* titleView = content->makeSubview<View>(Rect{-10 + kTitleBleed.x, -5 + kTitleBleed.y, 280, th});
        titleView->setObjectName("message.titleStrip");
        titleView->makeSubview<ImageView>(Rect{0, 0, 280, th}, Image::named("bubble_title.png"));
        auto* titleLabel = titleView->makeSubview<Label>(Rect{0, 0, 280, th});
        titleLabel->setFont(Font::systemFontOfSize(16));
        titleLabel->setTextColor(Color::rgb(255, 118, 76));
        titleLabel->setTextAlignment(TextAlignment::Center);
        titleLabel->setBackgroundColor(Color::clearColor());
        titleLabel->setText(title);

        auto* label = content->makeSubview<AttributedLabel>(
            Rect{kTitleBleed.x, th + 5 + kTitleBleed.y, size.labelWidth, size.bottom});
        label->setNumberOfLines(0);
        creatAttributedLabel(text, *label);
        // Measured on the label itself: the row's height (bubbleRowHeight) grew the same way.
        size.holdText(label->sizeThatFits(Size{size.labelWidth, 0}).height);
        label->setFrame(Rect{kTitleBleed.x, th + 5 + kTitleBleed.y, size.labelWidth, size.bottom});
    }
    content->setFrame(Rect{15 - kTitleBleed.x, 1 - kTitleBleed.y, kContentWidth + kTitleBleed.x, size.bottom + kTitleBleed.y});
    return content;
}

View* MessageViewController::bubbleView(const std::string& text, const std::string& title) {
    View* content = assembleMessageAtIndex(text, title);
    content->setBackgroundColor(Color::clearColor());
    // The content's own size, without the bleed.
    const Size contentSize{content->frame().width() - kTitleBleed.x, content->frame().height() - kTitleBleed.y};
    const Image bubble = Image::named("bubble.png").stretchableImage(20, 14);
    const Rect bubbleFrame{15, 0, contentSize.width + 10, contentSize.height + kBubbleExtraHeight};
    // The content stands at (25, 5); it reaches down to the bubble's bottom (the text label runs
    // past the estimated height, inside the bubble) and the outer view as far as the bubble and
    // the content reach; the row keeps the bubble's height.
    content->setFrame(Rect{25 - kTitleBleed.x, 5 - kTitleBleed.y, contentSize.width + kTitleBleed.x,
                           bubbleFrame.height() - 5 + kTitleBleed.y});
    const double outerWidth = std::max(bubbleFrame.maxX(), content->frame().maxX());
    auto* outer = new View(Rect{5, 0, outerWidth, bubbleFrame.height()});
    outer->setBackgroundColor(Color::clearColor());
    outer->makeSubview<ImageView>(bubbleFrame, bubble);
    outer->addSubview(content);
    return outer;
}

void MessageViewController::creatAttributedLabel(const std::string& text, AttributedLabel& label) {
    markup::creatAttributedLabel(text, label, links_);
}
