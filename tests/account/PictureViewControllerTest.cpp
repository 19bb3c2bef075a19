// The picture screen: the file shown, "保存到相册" writing it to the album stand-in, a failing
// save shown with its reason, a missing file saving nothing.
#include "account/LoginAlerts.h"
#include "account/PictureViewController.h"
#include "platform/foundation/Sandbox.h"
#include "platform/kits/album/PhotoAlbum.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/NavigationController.h"
#include "tests/account/AccountScreenFixture.h"

#include <QColor>
#include <QImage>

using namespace std::chrono_literals;
using namespace platform::ui;

namespace account_test {
namespace {

class PictureTest : public AccountScreenTest {
protected:
    // Installs a shared AlertViewPresenter so the screen's alerts appear as AlertViews that
    // alert() can find. The destructor removes it and clears any album failure, because both are
    // process-wide and would otherwise carry into the next test.
    PictureTest() { platform::AlertPresenter::setShared(std::make_shared<AlertViewPresenter>()); }
    ~PictureTest() override {
        platform::PhotoAlbum::shared().setFailure(std::nullopt);
        platform::AlertPresenter::setShared(nullptr);
    }
    void show(const std::string& file) {
        openMoreStack();
        screen_ = std::make_shared<PictureViewController>(file);
        push(screen_);
    }
    // Writes an 80 by 60 single-colour JPEG named "Head.jpg" into the sandbox's documents and
    // returns its path. The directory is created first because it may not exist yet.
    std::string writePicture() {
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        const auto file = platform::Sandbox::current().documents() / "Head.jpg";
        std::filesystem::create_directories(file.parent_path());
        EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "JPG"));
        return file.string();
    }
    // "保存到相册", then the album's answer on the main loop.
    void save() {
        tapNamed("navbar.right");
        ui_.drain();
        ui_.advance(500ms);  // the saving box goes, the answer's box comes
    }

    std::shared_ptr<PictureViewController> screen_;
};

TEST_F(PictureTest, SavesThePictureToTheAlbumAndLeavesWhenTold) {
    show(writePicture());
    EXPECT_EQ(screen_->title(), "查看大图");
    ui_.savePng();
    // The album is shared, so the count is compared with its value before the save rather than
    // with one.
    const std::size_t before = platform::PhotoAlbum::shared().pictures().size();
    save();
    EXPECT_EQ(platform::PhotoAlbum::shared().pictures().size(), before + 1);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->tag(), PictureViewController::kSavedTag);
    EXPECT_EQ(alertMessage(), LoginAlerts::localized("success_save"));
    // Tapping the acknowledgement on the saved alert leaves the screen.
    ASSERT_TRUE(ui_.tap(ui_.button(LoginAlerts::localized("me_know"))));
    ui_.advance(400ms);
    EXPECT_NE(topScreen(), screen_.get());
}

TEST_F(PictureTest, AFailingSaveShowsItsReasonAndStays) {
    platform::PhotoAlbum::shared().setFailure("磁盘已满");
    show(writePicture());
    save();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->tag(), PictureViewController::kFailedTag);
    // The album's reason is shown in parentheses after the save_fail text, followed by "。".
    EXPECT_EQ(alertMessage(), LoginAlerts::localized("save_fail") + "(磁盘已满)。");
    alert()->dismissWithClickedButtonIndex(0, false);
    ui_.advance(400ms);
    // After a failed save the picture screen stays on top.
    EXPECT_EQ(topScreen(), screen_.get());
}

TEST_F(PictureTest, AMissingFileSavesNothing) {
    show((platform::Sandbox::current().documents() / "none.jpg").string());
    save();
    // With no file there is no alert at all.
    EXPECT_FALSE(alert());
    EXPECT_TRUE(platform::PhotoAlbum::shared().pictures().empty());
}

}  // namespace
}  // namespace account_test
