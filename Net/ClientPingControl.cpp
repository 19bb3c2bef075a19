/*
 * Runs two kinds of work for the SIP setup. A ping run pings a list of hosts, one thread per host,
 * and stores the first host to report as the voip setting. A port probe registers the soft phone
 * on each port in turn, on a worker loop, until a registration answers, and stores that port.
 * mutex_ guards all run and probe state, and runId_ and probeId_ number the current run and probe
 * so that callbacks from older ones are ignored. A new run waits while another is pinging, and
 * changed_ wakes waitUntilIdle after each step.
 */
#include "Net/ClientPingControl.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/vaso_md5.h"
#include "Net/EchoPingHelper.h"
#include "platform/foundation/Logger.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <cstdlib>

namespace {

constexpr char kClientPingControlTag[] = "ping";
constexpr int kRegistrationEvent = 1;

// atoi gives 0 for a text that is not a number, so such an entry is tried as port 0.
int portNumber(const std::string& text) { return std::atoi(text.c_str()); }

}  // namespace

// Ties one host's reports to the run it belongs to, so a late host never speaks for a newer run.
class ClientPingControl::RunMember : public EchoPingHelperDelegate {
public:
    RunMember(ClientPingControl& control, std::uint64_t run) : control_(control), run_(run) {}
    // Each report carries its run id, so hostReported can ignore a host whose run has since been
    // replaced.
    void pingEnd(const std::string& host) override { control_.hostReported(run_, host); }

private:
    ClientPingControl& control_;
    std::uint64_t run_;
};

std::shared_ptr<ClientPingControl> ClientPingControl::create() {
    // The control is built inside a shared pointer because beginProbe and softPhoneCallBack call
    // weak_from_this, which needs shared ownership.
    return std::shared_ptr<ClientPingControl>(new ClientPingControl());
}

ClientPingControl::ClientPingControl() : worker_(std::make_unique<platform::LoopThread>()) {}

ClientPingControl::~ClientPingControl() {
    std::vector<PingThread> threads;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        waitingRuns_.clear();
        waitingProbe_.reset();
        threads.swap(threads_);
    }
    // Threads are cancelled and joined only after the lock is released. A finishing thread calls
    // hostEnded, which takes mutex_, so joining while holding the lock could wait forever.
    for (auto& ping : threads) ping.helper->cancel();
    for (auto& ping : threads) ping.thread.join();
    // The worker is reset last. Its posted tasks hold only weak pointers, which can no longer be
    // locked once destruction has begun.
    worker_.reset();
}

bool ClientPingControl::isPinging() const {
    std::lock_guard lock(mutex_);
    return isPinging_;
}

bool ClientPingControl::isFindPort() const {
    std::lock_guard lock(mutex_);
    return isFindPort_;
}

int ClientPingControl::findIndex() const {
    std::lock_guard lock(mutex_);
    return findIndex_;
}

int ClientPingControl::currentPort() const {
    std::lock_guard lock(mutex_);
    return currentPort_;
}

bool ClientPingControl::idle() const {
    return !isPinging_ && hostsLeft_ == 0 && !isFindPort_ && waitingRuns_.empty() && !waitingProbe_;
}

bool ClientPingControl::waitUntilIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return idle(); });
}

// --- Ping runs ----------------------------------------------------------------------------------

void ClientPingControl::startPingWithHostList(const std::vector<std::string>& hosts, int count) {
    if (hosts.empty() || count <= 0) return;
    std::lock_guard lock(mutex_);
    if (closing_) return;
    // findIndex_ belongs to the port probe alone: a ping run started while a probe waits for
    // a registration must not move it, or the probe's next step would step past the
    // not-found value and read outside the port list.
    if (isPinging_ || !waitingRuns_.empty()) {
        // A new run also queues behind runs that are already waiting, so runs start in the order
        // they were asked for.
        waitingRuns_.push_back({hosts, count});
        return;
    }
    beginRun({hosts, count});
}

void ClientPingControl::beginRun(PingRun run) {
    // Threads of earlier runs that have left their function are joined here; the others
    // (hosts still pinging after their run had a winner) wait for a later run or the end.
    std::erase_if(threads_, [](PingThread& ping) {
        // done is set only after hostEnded has returned, so a finished thread no longer needs
        // mutex_, which the caller holds here. Joining it therefore cannot block.
        if (!ping.done->load()) return false;
        ping.thread.join();
        return true;
    });
    ipList_ = std::move(run.hosts);
    pingCount_ = run.count;
    isPinging_ = true;
    hostsLeft_ = static_cast<int>(ipList_.size());
    const std::uint64_t id = ++runId_;
    for (const auto& host : ipList_) {
        auto helper = std::make_shared<EchoPingHelper>();
        auto member = std::make_shared<RunMember>(*this, id);
        helper->setDelegate(member.get());
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The lambda holds helper and member through shared pointers, so the delegate that helper
        // points to lives as long as the thread does.
        std::thread thread([this, helper, member, host, count = pingCount_, id, done] {
            helper->pingHostName(host, count);
            hostEnded(id);
            done->store(true);
        });
        threads_.push_back({std::move(thread), helper, done});
    }
}

void ClientPingControl::hostReported(std::uint64_t run, const std::string& address) {
    std::lock_guard lock(mutex_);
    // Only the first report of the current run counts. It clears isPinging_, so later hosts of the
    // same run return here too.
    if (run != runId_ || !isPinging_) return;  // not the first of its run
    isPinging_ = false;
    // The winning address becomes the voip setting that tryPort reads as the host to register
    // with.
    CommonFunc::SetLocalDataString(address, setting_key::voip);
    platform::Logger::shared().info(kClientPingControlTag, "fastest SIP server " + address);
    startPendingWork();
    changed_.notify_all();
}

void ClientPingControl::hostEnded(std::uint64_t run) {
    std::lock_guard lock(mutex_);
    // Threads of older runs still end here and are ignored. The current run ends with its last
    // host, whether or not any host reported.
    if (run != runId_) return;
    if (--hostsLeft_ > 0) return;
    runEnded();
}

void ClientPingControl::runEnded() {
    // If isPinging_ is still set here, no host of this run reported.
    if (isPinging_) platform::Logger::shared().info(kClientPingControlTag, "no SIP server answered the ping run");
    isPinging_ = false;
    startPendingWork();
    changed_.notify_all();
}

void ClientPingControl::startPendingWork() {
    if (closing_) return;
    if (!isPinging_ && !waitingRuns_.empty()) {
        PingRun next = std::move(waitingRuns_.front());
        waitingRuns_.pop_front();
        // The previous run's last hosts may still be pinging; they belong to an older run id
        // and no longer count.
        beginRun(std::move(next));
    }
    // A waiting probe starts only when no run is pinging and no probe is active. If a queued run
    // began just above, the probe waits until that run ends.
    if (!isPinging_ && !isFindPort_ && waitingProbe_) {
        auto ports = std::move(*waitingProbe_);
        waitingProbe_.reset();
        beginProbe(std::move(ports));
    }
}

// --- Port probes --------------------------------------------------------------------------------

void ClientPingControl::startFindPortWithPortList(const std::vector<std::string>& ports) {
    std::lock_guard lock(mutex_);
    if (closing_) return;
    if (isFindPort_) {
        // Only one probe can wait: a later port list replaces an earlier waiting one.
        waitingProbe_ = ports;
        return;
    }
    beginProbe(ports);
}

void ClientPingControl::beginProbe(std::vector<std::string> ports) {
    porList_ = std::move(ports);
    if (porList_.empty()) {
        // An empty list ends the probe at once as not found, without touching the phone or the
        // port setting.
        findIndex_ = kNotFound;
        changed_.notify_all();
        return;
    }
    findIndex_ = 0;
    currentPort_ = 0;
    isFindPort_ = true;
    const std::uint64_t probe = ++probeId_;
    std::weak_ptr<ClientPingControl> weak = weak_from_this();
    worker_->loop().post([weak, probe] {
        auto self = weak.lock();
        if (!self) return;
        auto& phone = SoftPhoneController::share();
        // The phone is unregistered and its callbacks are routed to this control before the first
        // port is tried.
        if (phone.sp_is_registered()) phone.sp_unregister();
        phone.setDelegate(self);
        self->tryPort(probe);
    });
}

void ClientPingControl::tryPort(std::uint64_t probe) {
    auto& phone = SoftPhoneController::share();
    const std::string host = CommonFunc::GetLocalDataString(setting_key::voip).value_or("");
    const std::string password = CommonFunc::GetLocalDataString(setting_key::zqpsw).value_or("");
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (probe != probeId_ || !isFindPort_) return;
            // Past the end of the list, the last port is kept. For ports "5060" and "5070", two
            // failures leave findIndex_ at 2 and currentPort_ at 5070.
            if (findIndex_ >= static_cast<int>(porList_.size())) {
                platform::Logger::shared().info(kClientPingControlTag, "no SIP port answered; the last one is kept");
                currentPort_ = portNumber(porList_.back());
                endProbe();
                return;
            }
            currentPort_ = portNumber(porList_[findIndex_]);
        }
        // The lock block has already ended, because currentPort() takes mutex_ again.
        phone.setServer_addr(host + ":" + std::to_string(currentPort()));
        phone.setUserId(PublicFunc::GetUserID());
        phone.setUserPwd(vaso_md5::shareUtility().md5(password));
        phone.setUserDisplay(std::string());
        phone.setBRegisterFlag(1);
        // A nonzero result counts as a failure at once, and the loop moves to the next port
        // without waiting for an event.
        if (phone.sp_register_login() == 0) return;  // its registration event continues the probe
        std::lock_guard lock(mutex_);
        if (probe != probeId_) return;
        ++findIndex_;
    }
}

void ClientPingControl::softPhoneCallBack(int event, int state, const std::string& description, int reason) {
    if (event != kRegistrationEvent) return;
    std::lock_guard lock(mutex_);
    if (!isFindPort_) return;
    // A 200 or 403 answer means a server replied on this port, so the probe ends and keeps it. Any
    // other reason moves to the next port on the worker loop.
    if (reason == 200 || reason == 403) {
        endProbe();
        return;
    }
    ++findIndex_;
    const std::uint64_t probe = probeId_;
    std::weak_ptr<ClientPingControl> weak = weak_from_this();
    worker_->loop().post([weak, probe] {
        if (auto self = weak.lock()) self->tryPort(probe);
    });
}

void ClientPingControl::endProbe() {
    // Called with mutex_ held. It stores the port found as the voipPort setting and then starts
    // any queued run or probe.
    CommonFunc::SetLocalDataString(std::to_string(currentPort_), setting_key::voipPort);
    platform::Logger::shared().info(kClientPingControlTag, "SIP port " + std::to_string(currentPort_));
    isFindPort_ = false;
    findIndex_ = kNotFound;
    startPendingWork();
    changed_.notify_all();
}
