#include "app/StopSignals.h"

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

// Read by the handler: lock-free atomics are safe to touch in a signal handler.
std::atomic<int> pipeWriteEnd{-1};
std::atomic<bool> signalCaught{false};

void onStopSignal(int) {
    const int savedErrno = errno;
    signalCaught = true;
    const int fd = pipeWriteEnd.load();
    // A full pipe already holds a wake-up for the loop: the byte may be dropped.
    const char byte = 1;
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals() {
    static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    pipeWriteEnd = writeEnd_;
    setHandler(onStopSignal);
}

StopSignals::~StopSignals() {
    if (writeEnd_ < 0) return;
    setHandler(SIG_DFL);
    pipeWriteEnd = -1;
    delete notifier_.data();
    ::close(readEnd_);
    ::close(writeEnd_);
}

void StopSignals::onSignal(std::function<void()> stop) {
    if (readEnd_ < 0) return;
    delete notifier_.data();
    // Owned by the application, so it goes with it if that ends first.
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier_.data(), &QSocketNotifier::activated, [readEnd = readEnd_, stop = std::move(stop)] {
        char bytes[64];
        while (::read(readEnd, bytes, sizeof bytes) > 0) continue;
        stop();
    });
}

bool StopSignals::caught() const { return signalCaught; }
