#pragma once
// What a call tells the application about the servers: a ping of them after a server failure
// (asked on the soft phone's event thread as well as the main thread) and the stored call
// reports sent to the report service once a call ended.

class CallReporting {
public:
    virtual ~CallReporting() = default;
    virtual void startPing() = 0;
    virtual void uploadReport() = 0;
};
