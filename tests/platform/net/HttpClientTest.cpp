// The HTTP client against a real local server (the operator simulator's HTTP server with a
// handler of the test's own), on 127.0.0.1 with an ephemeral port.
#include "platform/net/HttpClient.h"

#include "platform/foundation/RunLoop.h"
#include "tests/support/TestSandbox.h"
#include "tools/operator_sim/http/HttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using operator_sim::HttpServer;
using operator_sim::HttpServerReply;
using operator_sim::RawHttpRequest;
using platform::HttpClient;
using platform::HttpErrorCode;
using platform::HttpRequest;
using platform::HttpResult;
using platform::RunLoop;

namespace {

// Builds a GET for url. Leaving timeout empty lets the client's own default apply, which the
// default-timeout test relies on.
HttpRequest getOf(std::string url, std::optional<platform::Clock::Duration> timeout = std::nullopt) {
    HttpRequest request;
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

class HttpClientTest : public ::testing::Test {
protected:
    // The server calls this handler off the test thread, so seen_ and replies_ are touched only
    // under mutex_. Each request is recorded, then answered with the oldest queued reply, or with
    // a small JSON body once the queue is empty. Queued replies pair with requests in arrival
    // order.
    HttpClientTest()
        : server_([this](const RawHttpRequest& request) {
              std::lock_guard lock(mutex_);
              seen_.push_back(request);
              if (!replies_.empty()) {
                  HttpServerReply reply = replies_.front();
                  replies_.erase(replies_.begin());
                  return reply;
              }
              return HttpServerReply::json(R"({"result":0})");
          }) {
        std::string error;
        // Port 0 makes the system pick a free port; url() reads the bound one back through
        // server_.port().
        EXPECT_TRUE(server_.start("127.0.0.1", 0, &error)) << error;
    }
    ~HttpClientTest() override {
        client_.reset();  // joins the worker before the main loop goes
        server_.stop();
    }

    std::string url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + target;
    }
    void reply(HttpServerReply reply) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(reply));
    }
    // Returns a copy taken under the lock, so the caller can read it while the server thread keeps
    // appending.
    std::vector<RawHttpRequest> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t seenCount() {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }

    // Sends and runs the main loop until the completion ran.
    HttpResult fetch(HttpRequest request) {
        std::optional<HttpResult> result;
        // The completion captures result by reference. That holds because the task is destroyed
        // when fetch returns, and a destroyed task never calls back. On a 10 s timeout the failed
        // expectation is logged and a default HttpResult is returned.
        auto task = client_->send(std::move(request), [&](HttpResult r) { result = std::move(r); });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 10s));
        return result.value_or(HttpResult{});
    }

    netphone::test::TestSandbox sandbox_;
    std::mutex mutex_;
    std::vector<RawHttpRequest> seen_;
    std::vector<HttpServerReply> replies_;
    HttpServer server_;
    std::unique_ptr<HttpClient> client_ = std::make_unique<HttpClient>();
};

TEST_F(HttpClientTest, GetDeliversStatusHeadersAndBodyOnTheMainLoopThread) {
    reply(HttpServerReply::text(200, "你好", "text/plain; charset=utf-8"));
    std::thread::id deliveredOn;
    std::optional<HttpResult> result;
    HttpRequest request;
    request.url = url("/a/b?x=1&y=%26");
    // The wait runs the main loop on this thread, so the recorded thread id shows the completion
    // ran there and not on the client's worker.
    auto task = client_->send(request, [&](HttpResult r) {
        deliveredOn = std::this_thread::get_id();
        result = std::move(r);
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 10s));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    ASSERT_TRUE(result->ok());
    EXPECT_EQ(result->response->status, 200);
    EXPECT_EQ(result->response->body, "你好");
    bool sawType = false;
    // Keeps the verdict of the last header named Content-Type, so a later duplicate with another
    // value would fail the check.
    for (const auto& [name, value] : result->response->headers)
        if (name == "Content-Type") sawType = value == "text/plain; charset=utf-8";
    EXPECT_TRUE(sawType);
    EXPECT_TRUE(task->isFinished());

    const auto requests = seen();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/a/b?x=1&y=%26");  // the URL goes out as given
}

// The caller supplies its own Content-Length here. The client must send it only once, keep the
// caller's header order and add no Expect header.
TEST_F(HttpClientTest, PostSendsBodyAndHeadersInOrderWithOneContentLength) {
    HttpRequest request;
    request.method = "POST";
    request.url = url("/form");
    request.body = "a=1&b=%E4%B8%AD";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Content-Length", std::to_string(request.body.size())},
                       {"X-Extra", "yes"}};
    const auto result = fetch(request);
    ASSERT_TRUE(result.ok());

    const auto requests = seen();
    ASSERT_EQ(requests.size(), 1u);
    const RawHttpRequest& sent = requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, request.body);
    // The raw request ends in the blank line and then the body, which shows the body follows the
    // headers with nothing in between.
    EXPECT_TRUE(sent.raw.ends_with("\r\n\r\n" + request.body));
    std::vector<std::string> names;
    int lengths = 0;
    for (const auto& [name, value] : sent.headers) {
        names.push_back(name);
        if (name == "Content-Length") ++lengths;
    }
    EXPECT_EQ(lengths, 1);
    EXPECT_EQ(sent.header("Content-Length"), std::to_string(request.body.size()));
    // A missing header gets names.size(), which places it after every header that was sent.
    auto position = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(position("Content-Type"), position("Content-Length"));
    EXPECT_LT(position("Content-Length"), position("X-Extra"));
    EXPECT_EQ(sent.header("Expect"), std::nullopt);
}

TEST_F(HttpClientTest, PersistentConnectionsOnlyWhereAllowed) {
    HttpRequest fresh;
    fresh.url = url("/fresh");
    // With persistentConnection false, each fetch opens its own connection and asks the server to
    // close it, so two fetches make two accepted connections.
    fresh.persistentConnection = false;
    ASSERT_TRUE(fetch(fresh).ok());
    ASSERT_TRUE(fetch(fresh).ok());
    EXPECT_EQ(server_.acceptedConnections(), 2u);
    EXPECT_EQ(seen()[0].header("Connection"), "close");

    // The default keeps the connection open. The fourth fetch reuses the connection opened for the
    // third, so the count only reaches three.
    HttpRequest reused;
    reused.url = url("/reused");
    ASSERT_TRUE(fetch(reused).ok());
    ASSERT_TRUE(fetch(reused).ok());
    EXPECT_EQ(server_.acceptedConnections(), 3u);  // the second reused the third's connection
}

TEST_F(HttpClientTest, ErrorStatusIsAResponseNotAFailure) {
    // ok() means a response arrived, whatever its status. A 500 with its body is still a result,
    // not an error.
    reply(HttpServerReply::text(500, "<html><body>Internal error</body></html>", "text/html"));
    const auto result = fetch(getOf(url("/broken")));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.response->status, 500);
    EXPECT_EQ(result.response->body, "<html><body>Internal error</body></html>");
}

TEST_F(HttpClientTest, RefusedConnectionFails) {
    // A port that was just bound and released: nobody listens there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding port 0 on loopback lets the system choose a free port, and getsockname reads it
    // back. Closing the socket then leaves nothing listening there, so the connect is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);

    const auto result =
        fetch(getOf("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.code, HttpErrorCode::ConnectionFailed);
}

TEST_F(HttpClientTest, UnansweredRequestTimesOut) {
    reply(HttpServerReply::neverAnswer());
    const auto started = std::chrono::steady_clock::now();
    // The request's own 200 ms timeout must end this, not the 10 s wait in fetch; the 5 s bound
    // tells the two apart.
    const auto result = fetch(getOf(url("/slow"), 200ms));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.code, HttpErrorCode::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(HttpClientTest, DefaultTimeoutAppliesWhenTheRequestSetsNone) {
    // The constructor argument is the default timeout for requests that set none. The new client
    // replaces the fixture's before anything is sent.
    client_ = std::make_unique<HttpClient>(200ms);
    EXPECT_EQ(client_->defaultTimeout(), 200ms);
    reply(HttpServerReply::neverAnswer());
    const auto result = fetch(getOf(url("/slow")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.code, HttpErrorCode::TimedOut);
}

TEST_F(HttpClientTest, ClosedWithoutAnswerFails) {
    // Here the connection succeeds and then closes with no reply, which is reported as Transport
    // rather than ConnectionFailed.
    reply(HttpServerReply::closeWithoutAnswer());
    const auto result = fetch(getOf(url("/gone")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.code, HttpErrorCode::Transport);
}

TEST_F(HttpClientTest, MalformedUrlFailsLaterNotInsideSend) {
    bool called = false;
    std::optional<HttpResult> result;
    // send must not call back from inside itself, even for a URL it cannot parse. The InvalidUrl
    // result comes later, from the main loop.
    auto task = client_->send(getOf("http://[::1"), [&](HttpResult r) {
        called = true;
        result = std::move(r);
    });
    EXPECT_FALSE(called);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return called; }, 10s));
    EXPECT_EQ(result->error.code, HttpErrorCode::InvalidUrl);

    // A well-formed URL with the ftp scheme is also reported as InvalidUrl.
    const auto ftp = fetch(getOf("ftp://127.0.0.1/file"));
    EXPECT_EQ(ftp.error.code, HttpErrorCode::InvalidUrl);
}

TEST_F(HttpClientTest, OversizedBodyFailsInsteadOfGrowingWithoutBound) {
    // The second argument caps the response body, so a 4096-byte body against a 1024-byte cap
    // gives ResponseTooLarge instead of a body.
    client_ = std::make_unique<HttpClient>(HttpClient::kDefaultTimeout, 1024);
    reply(HttpServerReply::text(200, std::string(4096, 'x')));
    const auto result = fetch(getOf(url("/big")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.code, HttpErrorCode::ResponseTooLarge);
}

TEST_F(HttpClientTest, CancelledOrDestroyedBeforeTheReplyNeverCallsBack) {
    // Both replies wait 300 ms, so once the server has seen both requests neither has been
    // answered. One task is then cancelled and the other destroyed. The 700 ms run covers both
    // delays. No calls and a zero transfer count show that both transfers were dropped without a
    // completion.
    reply(HttpServerReply::json("{}").after(300ms));
    reply(HttpServerReply::json("{}").after(300ms));
    int calls = 0;
    auto cancelled = client_->send(getOf(url("/one")), [&](HttpResult) { ++calls; });
    auto destroyed = client_->send(getOf(url("/two")), [&](HttpResult) { ++calls; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return seenCount() == 2; }, 10s));
    cancelled->cancel();
    destroyed.reset();
    EXPECT_TRUE(cancelled->isFinished());
    RunLoop::main().runUntil([] { return false; }, 700ms);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(client_->transferCount(), 0u);
}

TEST_F(HttpClientTest, CancelledAfterTheReplyArrivedButBeforeDeliveryNeverCallsBack) {
    int calls = 0;
    // Here cancel() lands between the worker finishing and the main loop delivering, and it must
    // still keep the completion from running.
    auto task = client_->send(getOf(url("/quick")), [&](HttpResult) { ++calls; });
    // Wait on this thread, without running the main loop, until the worker is done with it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (client_->transferCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(client_->transferCount(), 0u);  // so the completion is already queued
    task->cancel();
    RunLoop::main().runUntil([] { return false; }, 100ms);
    EXPECT_EQ(calls, 0);
}

// Tests and waits rely on it: once no transfer is counted, every completion is on the main run
// loop, so running what is pending there runs them all.
TEST_F(HttpClientTest, NoTransferCountedMeansEveryCompletionIsQueued) {
    // Repeated 200 times to catch the order inside the client. The count must drop only after the
    // completion is posted, or runPending could find nothing and completed would stay false. The
    // wait spins without sleeping to keep that gap short.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        bool completed = false;
        auto task = client_->send(getOf(url("/r")), [&](HttpResult) { completed = true; });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (client_->transferCount() != 0 && std::chrono::steady_clock::now() < deadline) {
        }
        RunLoop::main().runPending();
        ASSERT_TRUE(completed);
    }
}

TEST_F(HttpClientTest, CompletionMayDestroyItsOwnTask) {
    std::unique_ptr<platform::HttpTask> task;
    bool done = false;
    // The completion resets the unique_ptr that owns its own task, so the client must not touch
    // the task after calling it.
    task = client_->send(getOf(url("/self")), [&](HttpResult result) {
        task.reset();
        done = result.ok();
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 10s));
    EXPECT_EQ(task, nullptr);
}

TEST_F(HttpClientTest, ManyConcurrentTransfersAllComplete) {
    constexpr int kCount = 24;
    // Reply delays cycle through 0, 20, 40 and 60 ms (i % 4 * 20; i = 6 gives 40 ms), so answers
    // come back out of order. completed counts only ok() results.
    for (int i = 0; i < kCount; ++i) reply(HttpServerReply::json("{}").after(std::chrono::milliseconds(i % 4 * 20)));
    int completed = 0;
    std::vector<std::unique_ptr<platform::HttpTask>> tasks;
    for (int i = 0; i < kCount; ++i)
        tasks.push_back(client_->send(getOf(url("/n" + std::to_string(i))),
                                      [&](HttpResult result) { completed += result.ok(); }));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return completed == kCount; }, 20s));
}

TEST_F(HttpClientTest, SharedClientCanBeResetWithTransfersInFlight) {
    reply(HttpServerReply::neverAnswer());
    int calls = 0;
    // Uses the shared client rather than client_. The request is still hanging at the server when
    // resetShared runs, so the reset must drop a transfer in flight along with its completion.
    auto task = HttpClient::shared().send(getOf(url("/hang")), [&](HttpResult) { ++calls; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return seenCount() == 1; }, 10s));
    HttpClient::resetShared();
    task.reset();  // cancelling after the worker is gone is harmless
    RunLoop::main().runUntil([] { return false; }, 50ms);
    EXPECT_EQ(calls, 0);
    // shared() after a reset gives a client with no transfers, and the last resetShared drops the
    // one this test just created.
    EXPECT_EQ(HttpClient::shared().transferCount(), 0u);
    HttpClient::resetShared();
}

} // namespace
