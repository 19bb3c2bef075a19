#pragma once
// Whether the contact store built at launch is complete, as the screens that read the
// contacts ask it: the dial pad's first search build and the contacts list's first copy.
// The application delegate's loading thread completes it; app/ hands it to those screens.

#include <functional>

class ContactStoreReadiness {
public:
    virtual ~ContactStoreReadiness() = default;
    // Runs `ready` once the store is complete: at once (on the calling thread) when it already
    // is, else on the thread that completes it.
    virtual void whenReady(std::function<void()> ready) = 0;
    // Blocks the calling (background) thread until the store is complete.
    virtual void waitUntilReady() = 0;
};
