/*
 * Keeps the process-wide player in a function-local slot guarded by its own mutex. The recording
 * player appends one Event per call under its own mutex.
 */
#include "platform/device/SoundPlayer.h"

namespace platform {

namespace {

std::mutex& sharedLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<SoundPlayer>& sharedSlot() {
    // The slot is never empty: it starts with a recording player, and setShared refills it when
    // given nullptr.
    static std::shared_ptr<SoundPlayer> player = std::make_shared<RecordingSoundPlayer>();
    return player;
}

}  // namespace

std::shared_ptr<SoundPlayer> SoundPlayer::shared() {
    std::lock_guard<std::mutex> guard(sharedLock());
    // Returns a copy of the pointer, so a caller keeps using the old player even after setShared
    // replaces it.
    return sharedSlot();
}

void SoundPlayer::setShared(std::shared_ptr<SoundPlayer> player) {
    std::lock_guard<std::mutex> guard(sharedLock());
    sharedSlot() = player ? std::move(player) : std::make_shared<RecordingSoundPlayer>();
}

void RecordingSoundPlayer::playLong(const std::filesystem::path& file, int loops, float volume) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Each event records the loudspeaker state at the time of the call, so a test can tell which
    // route a sound was played on.
    events_.push_back(Event{Action::PlayLong, file, loops, volume, loudSpeaker_});
    // Each playLong replaces the current long sound, and stopLong clears it.
    longSound_ = file;
}

void RecordingSoundPlayer::stopLong() {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back(Event{Action::StopLong, {}, 0, 0, loudSpeaker_});
    longSound_.reset();
}

void RecordingSoundPlayer::playShort(const std::filesystem::path& file) {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back(Event{Action::PlayShort, file, 0, 1.0f, loudSpeaker_});
}

void RecordingSoundPlayer::setLoudSpeaker(bool on) {
    std::lock_guard<std::mutex> guard(mutex_);
    loudSpeaker_ = on;
    events_.push_back(Event{Action::LoudSpeaker, {}, 0, 0, on});
}

std::vector<RecordingSoundPlayer::Event> RecordingSoundPlayer::events() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Returns a copy taken under the lock.
    return events_;
}

std::optional<std::filesystem::path> RecordingSoundPlayer::longSound() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return longSound_;
}

bool RecordingSoundPlayer::loudSpeaker() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return loudSpeaker_;
}

}  // namespace platform
