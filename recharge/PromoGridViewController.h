#pragma once
// The recommended-apps screen ("精彩推荐"): the promotion kit's grid of applications, laid
// out by the screen (columns by orientation and screen resolution, apps per page, row height
// 80) with GridViewCellDemo cells filled from the kit's promoter records. Loading, paging and
// opening an application are the kit's work. The More tab pushes a new one at each visit.
//
// The toolkit has no device rotation: the column rule and the rotated grid frame are
// functions of an orientation, run here for the portrait start and by whoever rotates.
#include "platform/kits/promotion/PromoGridView.h"
#include "platform/ui/ViewController.h"

#include <string>

enum class InterfaceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

class PromoGridViewController : public platform::ui::ViewController,
                                public platform::PromoGridDataSource,
                                public platform::PromoGridDelegate,
                                public platform::PromoGridDataLoadDelegate {
public:
    static constexpr double kRowHeight = 80;

    PromoGridViewController() = default;
    ~PromoGridViewController() override;

    // "%d x %d" of the main screen's height and width in pixels ("1136 x 640" on the tall one).
    static std::string resolutionString();
    // The column rule: shared by every screen for the run (3 columns and 15 apps at start).
    static void updateNumberOfColumns(InterfaceOrientation orientation);
    static int numberOfColumns();
    static int appsPerPage();
    // Back to 3 and 15 (tests).
    static void resetLayout();
    // The grid's frame after a rotation to the orientation.
    static platform::ui::Rect gridFrameForOrientation(InterfaceOrientation orientation, double navigationBarHeight,
                                                      bool statusBarShown);

    platform::PromoGridView* gridView() const { return gridView_; }
    // Runs the column rule for the new orientation and moves the grid, as before a rotation.
    void willRotateToInterfaceOrientation(InterfaceOrientation orientation);

    // Grid data source.
    int numberOfColumnsInGrid(platform::PromoGridView&) override { return numberOfColumns(); }
    int numberOfAppsPerPageInGrid(platform::PromoGridView&) override { return appsPerPage(); }
    double rowHeightInGrid(platform::PromoGridView&) override { return kRowHeight; }
    platform::PromoGridCell* cellForGrid(platform::PromoGridView& grid, const platform::ui::IndexPath& indexPath) override;
    void layoutCell(platform::PromoGridView& grid, platform::PromoGridCell& cell,
                    const platform::ui::IndexPath& indexPath) override;

    // Data load.
    void gridDidFinishLoading(platform::PromoGridView& grid) override;
    void gridDidFailLoading(platform::PromoGridView&) override {}

protected:
    void viewDidLoad() override;

private:
    platform::PromoGridView* gridView_ = nullptr;
};
