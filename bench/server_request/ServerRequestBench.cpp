// Requests per second of the whole server request path: build and sign, send over loopback to
// the local operator, parse the JSON reply and deliver it to the delegate on the main loop.
#include "LogicLayer/source/BizJsonWriter.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/NetPhoneServerController.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Counts the delegate's replies, which is how runRequests knows a request has finished.
struct CountingDelegate : NetPhoneServerControllerDelegate {
    int finished = 0;
    int failed = 0;
    void requestNetPhoneServerFinish(const platform::Value&, const std::string&, int) override { ++finished; }
    void requestNetPhoneServerFailed(int) override { ++failed; }
};

// One local operator and a private sandbox for the whole program.
class Environment {
public:
    // Sets up the sandbox, fresh user defaults and main run loop, and starts the local server,
    // then stores the settings the controller reads, taking the server address, public key and
    // signing secret from the server so its requests are accepted.
    Environment() {
        std::string pattern = (std::filesystem::temp_directory_path() / "netphone-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        platform::Sandbox::useRoot(root_);
        platform::UserDefaults::resetStandard();
        platform::RunLoop::resetMain();
        platform::Logger::shared().setLevel(platform::LogLevel::Warning);
        // Without the server no request can complete, so the program stops.
        if (!server_.start()) std::abort();
        CommonFunc::SetLocalDataString(server_.baseUrl(), "kServerAddress");
        CommonFunc::SetLocalDataString("2.1.0", "kVersion");
        CommonFunc::SetLocalDataString("linux", "kPhoneType");
        CommonFunc::SetLocalDataString("vaso", "kBrandid");
        CommonFunc::SetLocalDataString(server_.config().publicKey, "kPublicKey");
        CommonFunc::SetLocalDataString(server_.config().appSignSecret, "kAppSignSecret");
    }
    ~Environment() {
        client_.reset();  // joins the worker while the main loop still exists
        server_.stop();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    operator_sim::HttpApiServer& server() { return server_; }
    platform::HttpClient& client() { return *client_; }

private:
    std::filesystem::path root_;
    operator_sim::HttpApiServer server_;
    // Its own client: the shared one is a static that may be gone when this one is destroyed.
    std::unique_ptr<platform::HttpClient> client_ = std::make_unique<platform::HttpClient>();
};

Environment& environment() {
    // Built once, on the first benchmark, and torn down at program exit.
    static Environment instance;
    return instance;
}

// One controller and delegate serve the whole run. Each iteration sends one request and runs the
// main loop until the delegate count rises, because replies reach the delegate only through that
// loop; without runUntil the iteration would end before the reply arrives.
void runRequests(benchmark::State& state, int kind, int type, const platform::Value& info) {
    CountingDelegate delegate;
    NetPhoneServerController controller;
    controller.setDelegate(&delegate);
    controller.setHttpClient(&environment().client());
    for (auto _ : state) {
        // The count before sending, so the wait ends on this request's reply, successful or
        // failed.
        const int before = delegate.finished + delegate.failed;
        controller.requestHttpServerType(kind, type, info);
        platform::RunLoop::main().runUntil([&] { return delegate.finished + delegate.failed > before; });
    }
    // A single failure marks the whole benchmark as an error.
    if (delegate.failed > 0) state.SkipWithError("a request failed");
    state.SetItemsProcessed(state.iterations());
    // Clears the requests the server has kept, so the next benchmark starts with none of this
    // one's.
    environment().server().clearRequests();
}

void BM_LoginGet(benchmark::State& state) {
    platform::Value info{platform::Value::Dictionary{}};
    info.set("kLoginAccount", "13800138000");
    info.set("kLoginPwd", "123456");
    runRequests(state, NetPhoneHttpTypeGet, NetPhoneServerTypeLogin, info);
}

void BM_CheckinPost(benchmark::State& state) {
    platform::Value info{platform::Value::Dictionary{}};
    info.set("ver", "1.0");
    info.set("bid", "appserver");
    info.set("fid", "checkin");
    // biz_str is the text BizJsonWriter makes from these key-value pairs.
    info.set("biz_str", BizJsonWriter{{"brandid", "vaso"}, {"uid", "10001"}, {"pwd", "e10adc3949ba59abbe56e057f20f883e"},
                                      {"sign_mode", "normal"}, {"v", "2.1.0"}, {"pv", "linux"}}.text());
    runRequests(state, NetPhoneHttpTypePost, NetPhoneServerTypeCheckin, info);
}

void BM_DefaultConfigPost(benchmark::State& state) {
    platform::Value info{platform::Value::Dictionary{}};
    info.set("ver", "1.0");
    info.set("bid", "appserver");
    info.set("fid", "default_config");
    // uid, pwd and flag are sent as empty strings.
    info.set("biz_str", BizJsonWriter{{"brandid", "vaso"}, {"uid", ""}, {"pwd", ""}, {"v", "2.1.0"},
                                      {"pv", "linux"}, {"flag", ""}}.text());
    runRequests(state, NetPhoneHttpTypePost, NetPhoneServerTypeDefaultConfigPost, info);
}

} // namespace

// Real time: the work happens on the HTTP worker and the server's threads.
BENCHMARK(BM_LoginGet)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CheckinPost)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DefaultConfigPost)->UseRealTime()->MinTime(1.0);
