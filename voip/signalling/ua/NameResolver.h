#pragma once
// Host-name look-ups on a thread of their own. A look-up waits on the system resolver (DNS,
// /etc/hosts, whatever nsswitch says), for seconds when it is slow or dead; the stack asks for
// one, goes on receiving and answering, and takes the answer once the resolver wakes it. Only
// the sends that need a name's address wait for it.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "voip/signalling/ua/UdpTransport.h"

namespace ua {

class NameResolver {
public:
    struct Answer {
        std::string host;
        int family = 0;
        bool found = false;
        SocketAddress address;  // the host's address (port 0) when found
    };

    // `answered` runs on the resolver's thread after each answer is ready (it must not wait).
    explicit NameResolver(std::function<void()> answered);
    ~NameResolver();
    NameResolver(const NameResolver&) = delete;
    NameResolver& operator=(const NameResolver&) = delete;

    // Starts a look-up of the host in that family, unless one is asked and its answer not yet
    // taken.
    void lookUp(const std::string& host, int family);
    // The answers ready since the last call, in the order they came.
    std::vector<Answer> takeAnswers();
    // Drops the look-ups not started and waits for the one under way to return; answers not
    // taken are dropped. The resolver may be asked again afterwards.
    void stop();

private:
    using Key = std::pair<std::string, int>;  // host, family
    void run();

    std::function<void()> answered_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Key> queue_;
    std::set<Key> asked_;  // queued, under way, or answered and not taken
    std::vector<Answer> answers_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ua
