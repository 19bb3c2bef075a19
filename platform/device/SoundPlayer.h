#pragma once
// Sounds from the application bundle and the loudspeaker route. A long sound (ring-back,
// music) loops and is stopped by the next long-sound request; a short sound plays once.
// Headless runs and tests use the recording player, which keeps what it was asked to do.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // loops: the number of repeats after the first play; negative repeats until stopped.
    // volume 0.0 to 1.0.
    virtual void playLong(const std::filesystem::path& file, int loops, float volume) = 0;
    virtual void stopLong() = 0;
    virtual void playShort(const std::filesystem::path& file) = 0;
    // Activates the play-and-record audio session and routes the output to the loudspeaker
    // (true) or back to the default route (false).
    virtual void setLoudSpeaker(bool on) = 0;

    // The player the application uses; a RecordingSoundPlayer until one is set.
    static std::shared_ptr<SoundPlayer> shared();
    // nullptr puts a fresh RecordingSoundPlayer in place (tests reset with it).
    static void setShared(std::shared_ptr<SoundPlayer> player);
};

class RecordingSoundPlayer : public SoundPlayer {
public:
    enum class Action { PlayLong, StopLong, PlayShort, LoudSpeaker };
    struct Event {
        Action action = Action::StopLong;
        std::filesystem::path file;
        int loops = 0;
        float volume = 0;
        bool loudSpeaker = false;
    };

    void playLong(const std::filesystem::path& file, int loops, float volume) override;
    void stopLong() override;
    void playShort(const std::filesystem::path& file) override;
    void setLoudSpeaker(bool on) override;

    std::vector<Event> events() const;
    // The long sound playing now, if any.
    std::optional<std::filesystem::path> longSound() const;
    bool loudSpeaker() const;

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::optional<std::filesystem::path> longSound_;
    bool loudSpeaker_ = false;
};

}  // namespace platform
