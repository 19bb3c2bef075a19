#pragma once
// Host-name look-ups off the stack's thread. A look-up waits on the system resolver (DNS,
// /etc/hosts, whatever nsswitch says), for seconds when it is slow or dead; the stack asks for
// one, goes on receiving and answering, and takes the answer once the resolver wakes it. Only
// the sends that need a name's address wait for it.
//
// Look-ups run side by side, each on a thread of its own, so a slow name holds no other; at
// most kMaxAtOnce wanted ones run at a time and kMaxWaiting wait for their turn. A look-up the
// stack no longer wants is not started, or, under way, is abandoned: it gives its place up at
// once, and its thread, which owns what it shares with the resolver, ends on its own and its
// answer is dropped. The system resolver cannot be interrupted, so abandoned threads may pile
// up while a far end names host after host: at most kMaxThreads are inside it at once, and
// past that a wanted look-up waits in its line until one of them returns. Nothing here ever
// waits for a look-up, so a stop never does; a thread still inside the system resolver when
// the process ends touches nothing but that shared state afterwards.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "voip/signalling/ua/UdpTransport.h"

namespace ua {

class NameResolver {
public:
    using Key = std::pair<std::string, int>;  // host, family

    struct Answer {
        std::string host;
        int family = 0;
        bool found = false;
        SocketAddress address;  // the host's address (port 0) when found
        int failure = 0;        // the resolver's EAI_ code when not found
    };

    // Wanted look-ups under way at once.
    static constexpr std::size_t kMaxAtOnce = 8;
    // Look-ups asked and not started yet.
    static constexpr std::size_t kMaxWaiting = 32;
    // Threads inside the system resolver at once, the abandoned ones included: what a far end
    // naming new hosts again and again can keep busy.
    static constexpr std::size_t kMaxThreads = 64;

    // `answered` runs on a look-up's thread after each answer is ready (it must not wait, and
    // must not call the resolver).
    explicit NameResolver(std::function<void()> answered);
    ~NameResolver();
    NameResolver(const NameResolver&) = delete;
    NameResolver& operator=(const NameResolver&) = delete;

    // Asks for a look-up of the host in that family, unless one is asked and its answer not
    // yet taken. False when kMaxWaiting look-ups wait already: nothing is asked.
    bool lookUp(const std::string& host, int family);
    // The same, for what cannot do without the answer: when kMaxWaiting look-ups wait
    // already, this one is asked as soon as one of them starts (unless dropped meanwhile), and
    // the answer is false.
    bool lookUpWhenRoom(const std::string& host, int family);
    // Keeps only the look-ups of those hosts: the others waiting are dropped, those under way
    // abandoned.
    void keepOnly(const std::set<Key>& wanted);
    // The answers ready since the last call, in the order they came.
    std::vector<Answer> takeAnswers();
    // Abandons every look-up, waiting or under way, without waiting for any; answers not
    // taken are dropped. How many look-ups were given up. The resolver may be asked again.
    std::size_t stop();

private:
    struct Shared;
    // The look-up of that key is asked, under way or answered and not taken (the shared lock
    // held).
    static bool asked(const Shared& shared, const Key& key);
    // Lets look-ups kept for room into the waiting line and starts waiting ones while fewer
    // than kMaxAtOnce wanted ones run and fewer than kMaxThreads threads are out (the shared
    // lock held).
    static void startWaiting(const std::shared_ptr<Shared>& shared);
    static void lookUpOnItsThread(std::shared_ptr<Shared> shared, Key key, std::uint64_t run);

    std::shared_ptr<Shared> shared_;
};

}  // namespace ua
