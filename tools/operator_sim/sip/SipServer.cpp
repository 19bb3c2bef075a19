#include "tools/operator_sim/sip/SipServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <osipparser2/osip_parser.h>

namespace operator_sim {

namespace {

void discard_trace(const char*, int, osip_trace_level_t, const char*, va_list) {}

void prepare_parser() {
    static std::once_flag once;
    std::call_once(once, [] {
        parser_init();
        osip_trace_initialize_func(OSIP_FATAL, &discard_trace);
        for (int level = 0; level < END_TRACE_LEVEL; ++level) {
            osip_trace_disable_level(static_cast<osip_trace_level_t>(level));
        }
    });
}

struct ParsedMessage {
    osip_message_t* message = nullptr;
    explicit ParsedMessage(const std::string& text) {
        prepare_parser();
        if (osip_message_init(&message) != OSIP_SUCCESS) {
            message = nullptr;
            return;
        }
        if (osip_message_parse(message, text.data(), text.size()) != OSIP_SUCCESS) {
            osip_message_free(message);
            message = nullptr;
        }
    }
    ~ParsedMessage() {
        if (message != nullptr) osip_message_free(message);
    }
    ParsedMessage(const ParsedMessage&) = delete;
    ParsedMessage& operator=(const ParsedMessage&) = delete;
};

bool to_address(const std::string& host, int port, sockaddr_in& address) {
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1;
}

} // namespace

SipServer::SipServer() { prepare_parser(); }

SipServer::~SipServer() { stop(); }

bool SipServer::start(std::uint16_t port, const std::string& host, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        stop();
        return false;
    };
    if (socket_ >= 0) return fail("already started");
    sockaddr_in address{};
    if (!to_address(host, port, address)) return fail("bad host " + host);
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return fail("socket: " + std::string(std::strerror(errno)));
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return fail("bind " + host + ":" + std::to_string(port) + ": " + std::strerror(errno));
    }
    socklen_t length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    host_ = host;
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return fail("pipe");
    wakeRead_ = ends[0];
    wakeWrite_ = ends[1];
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void SipServer::stop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
    socket_ = wakeRead_ = wakeWrite_ = -1;
}

std::string SipServer::uri() const { return "sip:" + host_ + ":" + std::to_string(port_); }

void SipServer::setLog(std::function<void(const std::string&)> log) {
    std::lock_guard<std::mutex> guard(mutex_);
    log_ = std::move(log);
}

void SipServer::log(const std::string& line) const {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        sink = log_;
    }
    if (sink) sink(line);
}

void SipServer::scriptOnce(const std::string& method, SipAnswerScript script) {
    std::lock_guard<std::mutex> guard(mutex_);
    once_[method].push_back(std::move(script));
}

void SipServer::scriptAlways(const std::string& method, SipAnswerScript script) {
    std::lock_guard<std::mutex> guard(mutex_);
    always_[method] = std::move(script);
}

void SipServer::clearScripts() {
    std::lock_guard<std::mutex> guard(mutex_);
    once_.clear();
    always_.clear();
}

std::vector<SipDatagramRecord> SipServer::datagrams() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return records_;
}

std::vector<SipDatagramRecord> SipServer::requests(const std::string& method) const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<SipDatagramRecord> selected;
    for (const SipDatagramRecord& record : records_) {
        if (!record.method.empty() && (method.empty() || record.method == method)) {
            selected.push_back(record);
        }
    }
    return selected;
}

std::vector<std::int64_t> SipServer::keepAliveUserIds() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::int64_t> ids;
    for (const SipDatagramRecord& record : records_) {
        if (record.keepAlive) ids.push_back(record.keepAliveUserId);
    }
    return ids;
}

std::vector<SipServer::Clock::time_point> SipServer::keepAliveTimes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<Clock::time_point> times;
    for (const SipDatagramRecord& record : records_) {
        if (record.keepAlive) times.push_back(record.receivedAt);
    }
    return times;
}

void SipServer::clearRecords() {
    std::lock_guard<std::mutex> guard(mutex_);
    records_.clear();
}

bool SipServer::waitFor(const Predicate& predicate, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(mutex_);
    return recorded_.wait_for(guard, timeout, [&] { return predicate(records_); });
}

bool SipServer::waitForRequests(const std::string& method, std::size_t count,
                                std::chrono::milliseconds timeout) const {
    return waitFor(
        [&](const std::vector<SipDatagramRecord>& records) {
            return static_cast<std::size_t>(std::count_if(
                       records.begin(), records.end(), [&](const SipDatagramRecord& r) {
                           return !r.method.empty() && (method.empty() || r.method == method);
                       })) >= count;
        },
        timeout);
}

bool SipServer::waitForKeepAlives(std::size_t count, std::chrono::milliseconds timeout) const {
    return waitFor(
        [&](const std::vector<SipDatagramRecord>& records) {
            return static_cast<std::size_t>(std::count_if(
                       records.begin(), records.end(),
                       [](const SipDatagramRecord& r) { return r.keepAlive; })) >= count;
        },
        timeout);
}

std::optional<std::pair<std::string, int>> SipServer::lastPeer() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lastPeer_;
}

bool SipServer::sendText(const std::string& text, const std::string& host, int port,
                         SimWireForm form) {
    return sendBytes(SimWireCodec::encode(text, form), host, port);
}

bool SipServer::sendBytes(const std::vector<std::uint8_t>& bytes, const std::string& host,
                          int port) {
    sockaddr_in address{};
    if (socket_ < 0 || !to_address(host, port, address)) return false;
    const ssize_t sent = ::sendto(socket_, bytes.data(), bytes.size(), 0,
                                  reinterpret_cast<sockaddr*>(&address), sizeof address);
    return sent == static_cast<ssize_t>(bytes.size());
}

// ---------------------------------------------------------------------------------------

void SipServer::wake() {
    if (wakeWrite_ < 0) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
}

int SipServer::nextTimeoutMs() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (pending_.empty()) return 1000;
    Clock::time_point first = pending_.front().due;
    for (const Pending& pending : pending_) first = std::min(first, pending.due);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now());
    return static_cast<int>(std::clamp<long long>(wait.count() + 1, 0, 1000));
}

void SipServer::run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (stopping_) return;
        }
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, nextTimeoutMs());
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
            char bytes[64];
            while (::read(wakeRead_, bytes, sizeof bytes) > 0) {
            }
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) receiveOne();
        sendDue();
    }
}

void SipServer::receiveOne() {
    std::vector<std::uint8_t> buffer(65536);
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t received = ::recvfrom(socket_, buffer.data(), buffer.size(), 0,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received < 0) return;
    buffer.resize(static_cast<std::size_t>(received));

    SipDatagramRecord record;
    record.raw = buffer;
    record.receivedAt = Clock::now();
    char host[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
    record.peerHost = host;
    record.peerPort = ntohs(from.sin_port);

    if (const auto userId = SimWireCodec::keepAliveUserId(buffer)) {
        record.keepAlive = true;
        record.keepAliveUserId = *userId;
        log("keep-alive uid=" + std::to_string(*userId));
        this->record(std::move(record));
        return;
    }
    const SimUnwrapped unwrapped = SimWireCodec::unwrap(buffer);
    record.tagged = unwrapped.tagged;
    record.deciphered = unwrapped.deciphered;
    record.text = unwrapped.text;
    ParsedMessage parsed(record.text);
    if (parsed.message != nullptr) {
        osip_message_t* message = parsed.message;
        record.parsed = true;
        if (MSG_IS_REQUEST(message) && message->sip_method != nullptr) record.method = message->sip_method;
        if (MSG_IS_RESPONSE(message)) record.status = message->status_code;
        if (message->call_id != nullptr && message->call_id->number != nullptr) {
            record.callId = message->call_id->number;
        }
        if (message->cseq != nullptr && message->cseq->method != nullptr) {
            record.cseqMethod = message->cseq->method;
        }
    }
    log("recv " + (record.method.empty() ? std::to_string(record.status) : record.method) +
        " from " + record.peerHost + ":" + std::to_string(record.peerPort) +
        (record.tagged ? " wrapped" : " plain"));
    const SipDatagramRecord copy = record;
    this->record(std::move(record));
    if (!copy.method.empty() && copy.method != "ACK") answer(copy);
}

void SipServer::record(SipDatagramRecord record) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        lastPeer_ = std::make_pair(record.peerHost, record.peerPort);
        records_.push_back(std::move(record));
    }
    recorded_.notify_all();
}

std::optional<SipAnswerScript> SipServer::takeScript(const std::string& method) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const std::string& key : {method, std::string("*")}) {
        auto once = once_.find(key);
        if (once != once_.end() && !once->second.empty()) {
            SipAnswerScript script = std::move(once->second.front());
            once->second.pop_front();
            return script;
        }
    }
    for (const std::string& key : {method, std::string("*")}) {
        auto always = always_.find(key);
        if (always != always_.end()) return always->second;
    }
    return std::nullopt;
}

void SipServer::answer(const SipDatagramRecord& request) {
    const SipAnswerScript script = takeScript(request.method).value_or(SipAnswerScript{});
    if (script.drop) return;
    std::string tag;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        tag = "sim" + std::to_string(++tagCounter_);
    }
    const std::string text = buildAnswer(request.text, script, tag);
    if (text.empty()) return;
    const std::vector<std::uint8_t> bytes = SimWireCodec::encode(text, script.form);
    for (int copy = 0; copy < std::max(script.repeat, 1); ++copy) {
        schedule(Pending{Clock::now() + script.delay, bytes, request.peerHost, request.peerPort});
    }
}

void SipServer::schedule(Pending pending) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        pending_.push_back(std::move(pending));
    }
    wake();
}

void SipServer::sendDue() {
    std::vector<Pending> due;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const Clock::time_point now = Clock::now();
        auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                           [&](const Pending& p) { return p.due > now; });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(pending_.end()));
        pending_.erase(split, pending_.end());
    }
    for (const Pending& pending : due) sendBytes(pending.bytes, pending.host, pending.port);
}

std::string SipServer::buildAnswer(const std::string& requestText, const SipAnswerScript& script,
                                   const std::string& toTag) {
    ParsedMessage request(requestText);
    if (request.message == nullptr || !MSG_IS_REQUEST(request.message)) return {};
    const osip_message_t* in = request.message;
    osip_message_t* out = nullptr;
    if (osip_message_init(&out) != OSIP_SUCCESS) return {};
    osip_message_set_version(out, osip_strdup("SIP/2.0"));
    osip_message_set_status_code(out, script.status);
    const char* standard = osip_message_get_reason(script.status);
    const std::string reason = !script.reason.empty() ? script.reason : (standard != nullptr ? standard : "Unknown");
    osip_message_set_reason_phrase(out, osip_strdup(reason.c_str()));
    bool complete =
        osip_list_clone(&in->vias, &out->vias,
                        reinterpret_cast<int (*)(void*, void**)>(&osip_via_clone)) == OSIP_SUCCESS &&
        in->from != nullptr && osip_from_clone(in->from, &out->from) == OSIP_SUCCESS &&
        in->to != nullptr && osip_to_clone(in->to, &out->to) == OSIP_SUCCESS &&
        in->call_id != nullptr && osip_call_id_clone(in->call_id, &out->call_id) == OSIP_SUCCESS &&
        in->cseq != nullptr && osip_cseq_clone(in->cseq, &out->cseq) == OSIP_SUCCESS;
    std::string text;
    if (complete) {
        osip_generic_param_t* tag = nullptr;
        if (script.status > 100 && osip_generic_param_get_byname(&out->to->gen_params, const_cast<char*>("tag"), &tag) != OSIP_SUCCESS) {
            osip_to_set_tag(out->to, osip_strdup(toTag.c_str()));
        }
        for (const auto& [name, value] : script.headers) {
            osip_message_set_header(out, name.c_str(), value.c_str());
        }
        if (!script.body.empty()) {
            osip_message_set_body(out, script.body.data(), script.body.size());
            osip_message_set_content_type(
                out, script.contentType.empty() ? "application/sdp" : script.contentType.c_str());
        }
        char* rendered = nullptr;
        std::size_t length = 0;
        if (osip_message_to_str(out, &rendered, &length) == OSIP_SUCCESS && rendered != nullptr) {
            text.assign(rendered, length);
            osip_free(rendered);
        }
    }
    osip_message_free(out);
    return text;
}

} // namespace operator_sim
