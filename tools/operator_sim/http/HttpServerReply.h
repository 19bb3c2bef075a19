#pragma once
// What the server does with one request: answer (after an optional delay, or once the test
// releases it), close the connection without a word, or hold it open and never answer.
#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace operator_sim {

struct HttpServerReply {
    enum class Action { Respond, Close, Hang };

    Action action = Action::Respond;
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers
    std::string body;
    std::chrono::milliseconds delay{0};  // before the answer (or the close)
    std::shared_future<void> release;    // when valid, nothing is done before it is ready

    static HttpServerReply json(std::string body, int status = 200);
    static HttpServerReply text(int status, std::string body,
                                std::string contentType = "text/plain; charset=utf-8");
    static HttpServerReply closeWithoutAnswer();
    static HttpServerReply neverAnswer();
    HttpServerReply&& after(std::chrono::milliseconds wait) && {
        delay = wait;
        return std::move(*this);
    }
    // Held back until the gate is opened: an answer that must come after what the test looks
    // at first, however slow the machine.
    HttpServerReply&& untilReleased(std::shared_future<void> gate) && {
        release = std::move(gate);
        return std::move(*this);
    }
};

const char* reasonPhrase(int status);

} // namespace operator_sim
