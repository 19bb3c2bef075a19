/*
 * The ad-wall screen. showAdWall reads the key, type and user from the delegate once, builds the
 * controller and presents it inside a navigation stack over the host. viewDidLoad builds a scroll
 * list and a status label, then starts the request. offersLoaded turns the answer into Offer
 * entries and either shows the failure text or hides the label and lays out one row per offer.
 * close releases the request, records it and dismisses the wall.
 */
#include "platform/kits/promotion/AdWallViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

namespace platform {

namespace {

// Server path of the offers request; the key, type and user go as its parameters.
constexpr char kAdWallPath[] = "/promo/adwall";
constexpr double kOfferHeight = 64;
constexpr char kLoadingText[] = "加载中…";
constexpr char kFailedText[] = "暂时没有可以推荐的应用，请稍后再来";

}  // namespace

std::shared_ptr<AdWallViewController> AdWallViewController::showAdWall(AdWallDelegate& delegate,
                                                                       ui::ViewController& host) {
    auto wall = std::make_shared<AdWallViewController>(delegate.adWallAppKey(), delegate.adWallAppType(),
                                                       delegate.adWallUserId());
    // Logs the showing together with the delegate's three values.
    PromotionKit::shared().record("adwall.show key=" + wall->appKey_ + " type=" + wall->appType_ + " uid=" +
                                  wall->userId_);
    host.presentViewController(std::make_shared<ui::NavigationController>(wall), true);
    return wall;
}

AdWallViewController::AdWallViewController(std::string appKey, std::string appType, std::string userId)
    : appKey_(std::move(appKey)), appType_(std::move(appType)), userId_(std::move(userId)) {
    setTitle("精选应用");
}

AdWallViewController::~AdWallViewController() = default;

void AdWallViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    // The button holds only a weak pointer, so it does not keep the controller alive through the
    // controller's own navigation item. A tap after the controller is gone does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>("关闭", ui::BarButtonItemStyle::Plain, [weak] {
        if (auto self = std::static_pointer_cast<AdWallViewController>(weak.lock())) self->close();
    }));

    // The list's height depends on whether the screen is tall; its width is fixed at 320.
    const double height = ui::Screen::main().isTall() ? 504.0 : 416.0;
    list_ = view()->makeSubview<ui::ScrollView>(ui::Rect{0, 0, 320, height});
    list_->setBackgroundColor(ui::Color::clearColor());
    // Made after the list, so it lies above it and shows the loading text until an answer arrives.
    statusLabel_ = view()->makeSubview<ui::Label>(ui::Rect{20, 40, 280, 40}, kLoadingText);
    statusLabel_->setBackgroundColor(ui::Color::clearColor());
    statusLabel_->setTextAlignment(ui::TextAlignment::Center);
    statusLabel_->setTextColor(ui::Color::grayColor());
    statusLabel_->setFont(ui::Font::systemFontOfSize(15));
    statusLabel_->setNumberOfLines(0);
    // The request starts only once the view exists, because offersLoaded writes into the label and
    // list made above.
    loadOffers();
}

void AdWallViewController::loadOffers() {
    // The task is kept in load_, which close resets.
    load_ = PromotionKit::shared().getJson(kAdWallPath, {{"key", appKey_}, {"type", appType_}, {"uid", userId_}},
                                           [this](std::optional<Value> answer) { offersLoaded(answer); });
}

void AdWallViewController::offersLoaded(const std::optional<Value>& answer) {
    offers_.clear();
    // When listOf yields no list, offers_ stays empty, just as for an empty list, and both cases
    // end in the failure text with the label still visible.
    const Value::Array* offers = PromotionKit::listOf(answer, "offers");
    if (offers) {
        for (const Value& offer : *offers) {
            // minutes is read as an integer and narrowed to int.
            offers_.push_back({offer["title"].asText(), offer["description"].asText(),
                               static_cast<int>(offer["minutes"].asInt())});
        }
    }
    if (offers_.empty()) {
        statusLabel_->setText(kFailedText);
        return;
    }
    // The text is cleared as well as hidden, so statusText reports empty once offers are shown.
    statusLabel_->setText({});
    statusLabel_->setVisible(false);
    showOffers();
}

void AdWallViewController::showOffers() {
    double y = 0;
    for (const Offer& offer : offers_) {
        // Rows sit 64 points apart but are 63 high, leaving a one-point line of the grey
        // background between them. Example: three offers start at y 0, 64 and 128, giving a
        // content height of 192.
        auto* row = list_->makeSubview<ui::View>(ui::Rect{0, y, 320, kOfferHeight - 1});
        row->setBackgroundColor(ui::Color::whiteColor());
        auto* icon = row->makeSubview<ui::View>(ui::Rect{12, 10, 44, 44});
        icon->setBackgroundColor(ui::Color::rgb(59, 164, 238));
        icon->setCornerRadius(9);
        auto* title = row->makeSubview<ui::Label>(ui::Rect{66, 10, 170, 22}, offer.title);
        title->setFont(ui::Font::boldSystemFontOfSize(16));
        title->setBackgroundColor(ui::Color::clearColor());
        auto* description = row->makeSubview<ui::Label>(ui::Rect{66, 34, 170, 20}, offer.description);
        description->setFont(ui::Font::systemFontOfSize(12));
        description->setTextColor(ui::Color::darkGrayColor());
        description->setBackgroundColor(ui::Color::clearColor());
        // The minutes show as "+", the number and "分钟", right-aligned at the row's end.
        auto* minutes = row->makeSubview<ui::Label>(ui::Rect{240, 20, 70, 24}, "+" + std::to_string(offer.minutes) + "分钟");
        minutes->setFont(ui::Font::boldSystemFontOfSize(14));
        minutes->setTextColor(ui::Color::rgb(255, 108, 10));
        minutes->setTextAlignment(ui::TextAlignment::Right);
        minutes->setBackgroundColor(ui::Color::clearColor());
        y += kOfferHeight;
    }
    list_->setContentSize(ui::Size{320, y});
}

// Empty before viewDidLoad has made the label.
std::string AdWallViewController::statusText() const { return statusLabel_ ? statusLabel_->text() : std::string(); }

void AdWallViewController::close() {
    // The pending request's task is released before the wall is dismissed.
    load_.reset();
    PromotionKit::shared().record("adwall.close");
    // Asked of the presented stack's child: the screen the wall was shown over takes it away.
    dismissViewController(true);
}

}  // namespace platform
