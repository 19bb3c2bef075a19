// The web view against pages served on 127.0.0.1: a page loads and the delegate hears it
// start and finish; a navigation the delegate refuses never reaches the server; a server that
// never answers ends in a time-out on the run loop's clock; tel: and javascript: links
// clicked in a page go to the delegate and are never loaded or run by the engine; a page that
// cannot be reached fails to the delegate and leaves the view empty. The last view to close
// takes the engine's page, its profile and its renderer process with it.
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/WebView.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/ui/UiDriver.h"

#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;
using std::chrono::milliseconds;

// Real time the engine may take for a local page (it starts its helper processes first).
constexpr int kEngineWaitMs = 30000;

const char* kLinksPage = R"HTML(<!doctype html>
<html><head><title>links</title><meta charset="utf-8"></head>
<body style="margin:0">
<a id="tel" href="tel:10086" style="display:block;height:60px;background:#cfc">call</a>
<a id="js" href="javascript:document.title='ran'" style="display:block;height:60px;background:#fcc">run</a>
<a id="next" href="/secret" style="display:block;height:60px;background:#ccf">next</a>
</body></html>)HTML";

// A small HTTP server on a loopback port, in a thread of its own. "/slow" holds the request
// until the server stops.
class PageServer {
public:
    PageServer() {
        server_.Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
            note(req.path);
            res.set_content(kLinksPage, "text/html; charset=utf-8");
        });
        server_.Get("/secret", [this](const httplib::Request& req, httplib::Response& res) {
            note(req.path);
            res.set_content("<title>secret</title>", "text/html");
        });
        server_.Get("/wide", [this](const httplib::Request& req, httplib::Response& res) {
            note(req.path);
            res.set_content("<body style='margin:0'><div style='width:960px;height:100px;background:#36c'></div>",
                            "text/html");
        });
        server_.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            note(req.path);
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return stopping_; });
            res.set_content("late", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~PageServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    bool wasAsked(const std::string& path) const {
        std::lock_guard lock(mutex_);
        return asked_.count(path) > 0;
    }

private:
    void note(const std::string& path) {
        std::lock_guard lock(mutex_);
        asked_.insert(path);
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::set<std::string> asked_;
};

// The engine's renderer processes of this process: its helpers are the engine's zygotes, and
// every renderer is forked by one of them (it keeps the zygote's command line).
int rendererProcesses() {
    namespace fs = std::filesystem;
    std::map<pid_t, pid_t> parentOf;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        if ((rest >> state >> parent) && state != 'Z') parentOf[std::stoi(name)] = parent;
    }
    return static_cast<int>(std::count_if(parentOf.begin(), parentOf.end(), [&](const auto& process) {
        const auto zygote = parentOf.find(process.second);
        return zygote != parentOf.end() && zygote->second == getpid();
    }));
}

class RecordingWebDelegate : public WebViewDelegate {
public:
    std::vector<std::string> calls;
    std::set<std::string> refused;  // paths or whole addresses to refuse

    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) override {
        calls.push_back("should " + url + (type == WebViewNavigationType::LinkClicked ? " (link)" : ""));
        for (const auto& r : refused) {
            if (url == r || (url.size() >= r.size() && url.compare(url.size() - r.size(), r.size(), r) == 0)) {
                return false;
            }
        }
        return true;
    }
    void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { calls.push_back("finish"); }
    void didFailLoadWithError(WebView&, int code, const std::string& text) override {
        calls.push_back("fail " + std::to_string(code));
        failText = text;
    }
    bool heard(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    std::string failText;
};

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = &ui_.makeWindow();
        window_->makeKeyAndVisible();
        web_ = window_->makeSubview<WebView>(Rect{0, 20, 320, 460});
        web_->setDelegate(delegate_);
        ui_.drain();
    }

    // Lets Qt and the engine work in real time until the condition holds.
    bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor([&] {
            ui_.drain();
            return condition();
        }, kEngineWaitMs);
    }

    bool loadPage() {
        web_->loadRequest(server_.url("/page"));
        return waitFor([this] { return delegate_->heard("finish"); });
    }

    // The centre of an element of the page, in the engine view's coordinates.
    QPoint centreOf(const std::string& id) {
        std::string rect;
        web_->evaluateJavaScript("(function(){var r=document.getElementById('" + id +
                                     "').getBoundingClientRect();return Math.round(r.left+r.width/2)+','+"
                                     "Math.round(r.top+r.height/2);})()",
                                 [&](const std::string& result) { rect = result; });
        if (!waitFor([&] { return !rect.empty(); })) return {};
        const auto comma = rect.find(',');
        return {std::stoi(rect.substr(0, comma)), std::stoi(rect.substr(comma + 1))};
    }

    // A person's click on the element, through the widget that takes the engine's input.
    void click(const std::string& id) {
        const QPoint p = centreOf(id);
        QWidget* input = web_->engineView()->focusProxy();
        ASSERT_NE(input, nullptr);
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, p);
    }

    PageServer server_;
    UiDriver ui_;
    Window* window_ = nullptr;
    WebView* web_ = nullptr;
    std::shared_ptr<RecordingWebDelegate> delegate_ = std::make_shared<RecordingWebDelegate>();
};

TEST_F(WebViewTest, PageLoadsAndTheDelegateHearsStartAndFinish) {
    ASSERT_TRUE(loadPage()) << "calls so far: " << ::testing::PrintToString(delegate_->calls);
    EXPECT_EQ(delegate_->calls,
              (std::vector<std::string>{"should " + server_.url("/page"), "start", "finish"}));
    EXPECT_EQ(web_->title(), "links");
    EXPECT_FALSE(web_->isLoading());
    EXPECT_FALSE(web_->canGoBack());
}

TEST_F(WebViewTest, RefusedNavigationNeverReachesTheServer) {
    delegate_->refused = {"/secret"};
    web_->loadRequest(server_.url("/secret"));
    ASSERT_TRUE(loadPage());
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"should " + server_.url("/secret"),
                                                          "should " + server_.url("/page"), "start", "finish"}))
        << "a refused load neither starts nor fails";
    click("next");
    ASSERT_TRUE(waitFor([this] { return delegate_->heard("should " + server_.url("/secret") + " (link)"); }));
    // The page the engine would have loaded next has had every chance to arrive.
    delegate_->calls.clear();
    web_->loadRequest(server_.url("/page"));
    ASSERT_TRUE(waitFor([this] { return delegate_->heard("finish"); }));

    EXPECT_FALSE(server_.wasAsked("/secret"));
    EXPECT_EQ(web_->title(), "links");
    EXPECT_EQ(web_->url(), server_.url("/page"));
}

TEST_F(WebViewTest, ServerThatNeverAnswersTimesOutOnTheClock) {
    web_->loadRequest(server_.url("/slow"), 30);
    ASSERT_TRUE(waitFor([this] { return server_.wasAsked("/slow"); }));
    ui_.advance(milliseconds(29000));
    EXPECT_FALSE(delegate_->heard("fail " + std::to_string(WebView::kErrorTimedOut)));
    ui_.advance(milliseconds(1000));
    EXPECT_TRUE(delegate_->heard("fail " + std::to_string(WebView::kErrorTimedOut)));
    EXPECT_EQ(delegate_->failText, WebView::kTimedOutText);
    EXPECT_FALSE(web_->isLoading());
    // The stop that ended the load is not reported a second time.
    ui_.drain();
    EXPECT_EQ(std::count_if(delegate_->calls.begin(), delegate_->calls.end(),
                            [](const std::string& c) { return c.rfind("fail", 0) == 0; }),
              1);
}

// The engine writes no page of its own about the failure: what went wrong is the delegate's
// to say, in the application's words.
TEST_F(WebViewTest, APageThatCannotBeReachedFailsAndTheViewStaysEmpty) {
    // Held for the test: a port only closed could meanwhile be another test's server, whose 404
    // is no failure to connect.
    const netphone::test::HeldLoopbackPort unreachable(SOCK_STREAM, 0);
    ASSERT_TRUE(unreachable.held());
    const std::string address = "http://127.0.0.1:" + std::to_string(unreachable.port()) + "/page";
    web_->loadRequest(address);
    const std::string failed = "fail " + std::to_string(WebView::kErrorCannotConnectToHost);
    ASSERT_TRUE(waitFor([&] { return delegate_->heard(failed); })) << ::testing::PrintToString(delegate_->calls);
    EXPECT_FALSE(web_->isLoading());
    // Asked after the failure: the engine would have put its page in before answering.
    std::string shown;
    web_->evaluateJavaScript("'text:' + (document.documentElement ? document.documentElement.innerText : '')",
                             [&](const std::string& text) { shown = text; });
    ASSERT_TRUE(waitFor([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, "text:");
    EXPECT_EQ(std::count(delegate_->calls.begin(), delegate_->calls.end(), failed), 1);
}

TEST_F(WebViewTest, TelAndJavascriptLinksGoToTheDelegateNotTheEngine) {
    Application::shared().setOpenerForScheme("tel", [](const std::string&) { return true; });
    ASSERT_TRUE(loadPage());
    delegate_->refused = {"javascript:document.title='ran'"};

    click("tel");
    ASSERT_TRUE(waitFor([this] { return delegate_->heard("should tel:10086 (link)"); }));
    click("js");
    ASSERT_TRUE(waitFor([this] { return delegate_->heard("should javascript:document.title='ran' (link)"); }));

    // The delegate let the call through: the application opens it, the page stays.
    const auto& opened = Application::shared().openedURLs();
    EXPECT_EQ(opened, std::vector<std::string>{"tel:10086"});
    std::string title;
    web_->evaluateJavaScript("document.title", [&](const std::string& t) { title = t; });
    ASSERT_TRUE(waitFor([&] { return !title.empty(); }));
    EXPECT_EQ(title, "links") << "the javascript: link ran";
    EXPECT_EQ(web_->url(), server_.url("/page"));

    // Even a delegate that allows it never gets a javascript: address run or opened.
    delegate_->refused.clear();
    click("js");
    ASSERT_TRUE(waitFor([this] {
        return std::count(delegate_->calls.begin(), delegate_->calls.end(),
                          "should javascript:document.title='ran' (link)") == 2;
    }));
    title.clear();
    web_->evaluateJavaScript("document.title", [&](const std::string& t) { title = t; });
    ASSERT_TRUE(waitFor([&] { return !title.empty(); }));
    EXPECT_EQ(title, "links");
    EXPECT_EQ(Application::shared().openedURLs().size(), 1u);
}

TEST_F(WebViewTest, HtmlStringHistoryAndTypedScriptAddresses) {
    web_->loadHTMLString("<title>given</title><a id='next' href='/secret' style='display:block;height:60px'>next</a>",
                         server_.url("/"));
    ASSERT_TRUE(waitFor([this] { return delegate_->heard("finish"); }));
    EXPECT_EQ(delegate_->calls.front(), "should " + server_.url("/")) << "asked about the page's base address";
    EXPECT_EQ(web_->title(), "given");

    delegate_->calls.clear();
    click("next");  // the relative link resolves against the base address
    ASSERT_TRUE(waitFor([this] { return delegate_->heard("finish"); }));
    EXPECT_TRUE(server_.wasAsked("/secret"));
    EXPECT_EQ(web_->title(), "secret");
    ASSERT_TRUE(web_->canGoBack());

    delegate_->calls.clear();
    web_->goBack();
    ASSERT_TRUE(waitFor([this] { return delegate_->heard("finish"); }));
    EXPECT_EQ(web_->title(), "given");
    EXPECT_TRUE(web_->canGoForward());

    // An address typed as a script never runs and is never handed on.
    delegate_->calls.clear();
    web_->loadRequest("javascript:document.title='typed'");
    EXPECT_EQ(delegate_->calls, std::vector<std::string>{"should javascript:document.title='typed'"});
    std::string title;
    web_->evaluateJavaScript("document.title", [&](const std::string& t) { title = t; });
    ASSERT_TRUE(waitFor([&] { return !title.empty(); }));
    EXPECT_EQ(title, "given");
    EXPECT_TRUE(Application::shared().openedURLs().empty());
}

TEST_F(WebViewTest, WidePageIsZoomedOutToTheViewsWidth) {
    web_->setScalesPageToFit(true);
    web_->loadRequest(server_.url("/wide"));
    ASSERT_TRUE(waitFor([this] { return delegate_->heard("finish"); }));
    auto* engineView = qobject_cast<QWebEngineView*>(web_->engineView());
    ASSERT_NE(engineView, nullptr);
    QWebEnginePage* page = engineView->page();
    ASSERT_TRUE(waitFor([page] { return page->zoomFactor() < 0.5; })) << "zoom " << page->zoomFactor();
    EXPECT_NEAR(page->zoomFactor(), 320.0 / 960.0, 0.02);
    web_->setScalesPageToFit(false);
    EXPECT_EQ(page->zoomFactor(), 1.0);
}

// A page seen once costs nothing once no page is shown: the last view to close takes the
// engine's page, the profile the views shared and the renderer process with it, and a view
// opened later loads in a profile of its own.
TEST_F(WebViewTest, TheLastViewToCloseTakesThePagesProfileAndRendererWithIt) {
    ASSERT_TRUE(loadPage());
    auto other = std::make_shared<RecordingWebDelegate>();
    auto* second = window_->makeSubview<WebView>(Rect{0, 20, 320, 460});
    second->setDelegate(other);
    second->loadHTMLString("<title>second</title>");
    ASSERT_TRUE(waitFor([&] { return other->heard("finish"); }));
    auto enginePage = [](WebView* view) { return qobject_cast<QWebEngineView*>(view->engineView())->page(); };
    QPointer<QWebEnginePage> firstPage = enginePage(web_);
    QPointer<QWebEnginePage> secondPage = enginePage(second);
    QPointer<QWebEngineProfile> profile = firstPage->profile();
    EXPECT_EQ(secondPage->profile(), profile) << "the open views share one profile";
    EXPECT_GT(rendererProcesses(), 0);

    web_->removeFromSuperview().reset();
    web_ = nullptr;
    ui_.drain();
    EXPECT_TRUE(firstPage.isNull());
    ASSERT_FALSE(profile.isNull()) << "the profile went while a view still showed a page in it";
    EXPECT_EQ(second->title(), "second");

    second->removeFromSuperview().reset();
    EXPECT_TRUE(waitFor([&] { return secondPage.isNull() && profile.isNull(); })) << "the profile outlived its pages";
    EXPECT_TRUE(waitFor([] { return rendererProcesses() == 0; })) << rendererProcesses() << " renderers left";

    auto later = std::make_shared<RecordingWebDelegate>();
    auto* third = window_->makeSubview<WebView>(Rect{0, 20, 320, 460});
    third->setDelegate(later);
    third->loadRequest(server_.url("/secret"));
    ASSERT_TRUE(waitFor([&] { return later->heard("finish"); }));
    EXPECT_EQ(third->title(), "secret");
}

}  // namespace
