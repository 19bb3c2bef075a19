#pragma once
// Writes a PNG of the whole screen into a folder after each change of what it shows: a
// window shown or hidden, a controller's view coming or going (pushes, pops, tabs, modal
// screens). Changes come in bursts and slide in with animations, so the picture is taken on
// the main run loop once the screen has been still for a moment and no animation runs; a
// picture equal to the last one is not written again. Files are named
// <counter>_<front window>_<front controller>.png, e.g. 0003_Window_DialViewController.png.
// Beside each picture a .txt of the same name lists what a person can see and touch on it, one
// line per visible view with a name or a text: "x y width height<TAB>name<TAB>text", the
// visible part of its frame in screen points. A program driven from outside (a person's clicks, a test through the X
// server) is followed through these files.
#include "platform/foundation/RunLoop.h"

#include <QImage>
#include <QObject>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class ScreenRecorder : public QObject {
public:
    explicit ScreenRecorder(std::filesystem::path folder, double quietSeconds = 0.4);
    ~ScreenRecorder() override;

    // Takes the picture now (unless it equals the last one); the file written, if any.
    std::optional<std::filesystem::path> capture();
    const std::vector<std::filesystem::path>& written() const { return written_; }
    // Why the folder could not be written, if it could not.
    const std::string& error() const { return error_; }
    // The name part for the screen as it is: "<front window>_<front controller>".
    static std::string describeFront();
    // The lines of the .txt beside each picture, for the screen as it is.
    static std::string describeVisibleViews();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed();
    void settle();
    void writeViews(const std::filesystem::path& file);

    std::filesystem::path folder_;
    Clock::Duration quiet_;
    TimerHandle timer_;
    QImage last_;
    int counter_ = 0;
    std::vector<std::filesystem::path> written_;
    std::string error_;
};

}  // namespace platform::ui
