#pragma once
// The call core the session glue drives, with its friends, subscribers and chat rooms: a
// CallCoreSession whose presence hooks lead to a CorePresence. Friends are read from the
// "friend_%i" sections when the core starts, applied once the network has been up for a
// while, told of every call, and their subscriptions closed when the core stops.
#include <memory>

#include "voip/signalling/core/CallCoreSession.h"
#include "voip/signalling/presence/CorePresence.h"

// Makes the presence state of `core` and fills the core's presence hooks with it; to be
// called before callcore_init.
std::shared_ptr<CorePresence> callcore_attach_presence(CallCore* core);

class PresenceCallCore : public CallCoreSession {
public:
    explicit PresenceCallCore(ua::Config stackConfig = {});

    void uninit() override;

    // Read and changed under the core's lock (core().mutex()).
    CorePresence& presence() { return *presence_; }

private:
    std::shared_ptr<CorePresence> presence_;
};
