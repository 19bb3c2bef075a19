#include "tests/more/MoreScreenFixture.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Window.h"
#include "tests/support/operator/OperatorClientSettings.h"
#include "tests/support/ui/TabShellStandIn.h"

#include <QString>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

namespace netphone::test {

using namespace platform::ui;

MoreScreenFixture::MoreScreenFixture() {
    std::string error;
    // Port 0 lets the server pick a free port; the error text is printed if it cannot start.
    EXPECT_TRUE(server_.start(0, "127.0.0.1", &error)) << error;
    pointClientAtOperator(server_);
    platform::Reachability::setShared(std::make_shared<platform::FixedReachability>(platform::NetworkType::WiFi));
}

MoreScreenFixture::~MoreScreenFixture() {
    // The controllers are released before the shared client is reset and the server stops.
    tabs_.reset();
    moreNavigation_.reset();
    platform::HttpClient::resetShared();
    server_.stop();
    platform::Reachability::setShared(nullptr);
}

void MoreScreenFixture::showShell(std::shared_ptr<ViewController> root) {
    TabShellStandIn shell = showTabShell(ui_, std::move(root));
    tabs_ = shell.tabs;
    moreNavigation_ = shell.more;
}

void MoreScreenFixture::push(std::shared_ptr<ViewController> controller) {
    moreNavigation_->pushViewController(std::move(controller), true);
    ui_.advance(std::chrono::milliseconds(400));
}

bool MoreScreenFixture::waitFor(const std::function<bool()>& condition, int milliseconds) {
    return QTest::qWaitFor(
        [&] {
            // Draining on every poll lets posted replies and UI work run before the condition is
            // read.
            ui_.drain();
            return condition();
        },
        milliseconds);
}

void MoreScreenFixture::tapText(AttributedLabel& label, const std::string& text) {
    ASSERT_TRUE(ui_.tapText(label, text));
    ui_.advance(std::chrono::milliseconds(500));
}

}  // namespace netphone::test
