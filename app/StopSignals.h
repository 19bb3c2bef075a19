#pragma once
// Ctrl-C (SIGINT) and SIGTERM as an event of the main loop. The handler only writes a byte
// into a pipe whose other end the loop watches, so a waiting program wakes for nothing else,
// and a signal that came during the launch, before the loop ran, is answered as soon as it
// runs. Without a pipe (no descriptors left) the signals keep their default action: they end
// the program at once rather than being caught and never answered.
#include <QPointer>
#include <QSocketNotifier>

#include <functional>

class StopSignals {
public:
    // Catches the two signals from now on; one object at a time in a process.
    StopSignals();
    // The signals' default action again, the pipe closed.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Calls `stop` on the main loop after each signal caught, once the loop runs; needs the
    // application object.
    void onSignal(std::function<void()> stop);
    bool caught() const;

private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
    QPointer<QSocketNotifier> notifier_;
};
