#pragma once
// Host names a test makes up, answered through the stack's name look-up seam: each name gets
// its numeric addresses in the order a resolver would give them, filtered by the family asked
// for as getaddrinfo filters them; a name can be made to hang until the test lets it go (a
// dead DNS server, without the wait). Names it was not given go to the system's resolver.
// While it lives it is the process's look-up; it puts the system's back when it goes.
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "voip/signalling/ua/UdpTransport.h"

namespace sip_test {

class ScriptedNames {
public:
    // How long a hung look-up waits at most if the test never lets it go.
    static constexpr auto kLongestHang = std::chrono::seconds(20);

    ScriptedNames() : state_(std::make_shared<State>()) {
        ua::set_name_lookup_function(
            [state = state_](const char* host, const char* service, const addrinfo* hints,
                             addrinfo** results) { return state->lookUp(host, service, hints, results); });
    }
    ~ScriptedNames() {
        release();
        ua::set_name_lookup_function({});
    }
    ScriptedNames(const ScriptedNames&) = delete;
    ScriptedNames& operator=(const ScriptedNames&) = delete;

    // From now on the name resolves to these addresses, in this order.
    void answer(const std::string& name, std::vector<std::string> addresses) {
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->addresses[name] = std::move(addresses);
    }
    // From now on look-ups of the name wait until release().
    void hang(const std::string& name) {
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->hanging[name] = true;
    }
    // Every hung look-up goes on (with the addresses the name has then).
    void release() {
        {
            std::lock_guard<std::mutex> guard(state_->mutex);
            state_->hanging.clear();
        }
        state_->released.notify_all();
    }
    // Look-ups of the name so far, with the family each asked for.
    std::vector<int> lookUps(const std::string& name) const {
        std::lock_guard<std::mutex> guard(state_->mutex);
        const auto found = state_->asked.find(name);
        return found == state_->asked.end() ? std::vector<int>{} : found->second;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        std::map<std::string, std::vector<std::string>> addresses;
        std::map<std::string, bool> hanging;
        std::map<std::string, std::vector<int>> asked;

        int lookUp(const char* host, const char* service, const addrinfo* hints,
                   addrinfo** results) {
            std::vector<std::string> numeric;
            {
                std::unique_lock<std::mutex> lock(mutex);
                const auto known = addresses.find(host);
                if (known == addresses.end()) {
                    lock.unlock();
                    return ::getaddrinfo(host, service, hints, results);
                }
                asked[host].push_back(hints != nullptr ? hints->ai_family : AF_UNSPEC);
                released.wait_for(lock, kLongestHang, [&] { return !hanging[host]; });
                numeric = addresses[host];
            }
            // Each address as getaddrinfo gives a numeric one, chained in the given order.
            addrinfo numericHints = hints != nullptr ? *hints : addrinfo{};
            numericHints.ai_flags |= AI_NUMERICHOST;
            addrinfo* first = nullptr;
            addrinfo** tail = &first;
            for (const std::string& address : numeric) {
                addrinfo* one = nullptr;
                if (::getaddrinfo(address.c_str(), service, &numericHints, &one) != 0) continue;
                *tail = one;
                while (*tail != nullptr) tail = &(*tail)->ai_next;
            }
            *results = first;
            return first != nullptr ? 0 : EAI_NONAME;
        }
    };

    std::shared_ptr<State> state_;
};

}  // namespace sip_test
