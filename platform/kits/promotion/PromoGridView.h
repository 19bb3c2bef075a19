#pragma once
// The recommended-apps grid of the promotion kit: made with the kit's application key, a
// slot id and the screen it sits on; it loads the promoter records (title and icon address of
// each application) in the background and tells its data-load delegate on the main loop. Its
// data source gives the layout (columns, apps per page, row height) and the cells, and fills
// each cell; pages lie side by side and scroll a page at a time. A tap on a cell asks the
// kit to open the promoted application (recorded here) and tells the delegate.
#include "platform/kits/promotion/PromotionKit.h"
#include "platform/ui/DelegatePointer.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class ScrollView;
class ViewController;
}  // namespace platform::ui

namespace platform {

class PromoGridView;

// A cell of the grid. The grid sets the frame, then calls layoutSubviews.
class PromoGridCell : public ui::View {
public:
    explicit PromoGridCell(std::string reuseIdentifier = {});
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const ui::IndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(const ui::IndexPath& indexPath) { indexPath_ = indexPath; }
    virtual void layoutSubviews() {}

protected:
    bool touchesBegan(ui::Point) override { return true; }
    void touchesEnded(ui::Point point) override;

private:
    std::string reuseIdentifier_;
    ui::IndexPath indexPath_;
};

class PromoGridDataSource {
public:
    virtual ~PromoGridDataSource() = default;
    virtual int numberOfColumnsInGrid(PromoGridView& grid) = 0;
    virtual int numberOfAppsPerPageInGrid(PromoGridView& grid) = 0;
    virtual double rowHeightInGrid(PromoGridView& grid) = 0;
    // A new cell, owned by the grid once returned.
    virtual PromoGridCell* cellForGrid(PromoGridView& grid, const ui::IndexPath& indexPath) = 0;
    virtual void layoutCell(PromoGridView& grid, PromoGridCell& cell, const ui::IndexPath& indexPath) = 0;
};

class PromoGridDelegate {
public:
    virtual ~PromoGridDelegate() = default;
    virtual void gridDidSelectCell(PromoGridView&, PromoGridCell&) {}
};

class PromoGridDataLoadDelegate {
public:
    virtual ~PromoGridDataLoadDelegate() = default;
    virtual void gridDidFinishLoading(PromoGridView&) {}
    virtual void gridDidFailLoading(PromoGridView&) {}
};

class PromoGridView : public ui::View {
public:
    PromoGridView(const ui::Rect& frame, std::string appKey, std::string slotId,
                  std::weak_ptr<ui::ViewController> currentViewController);
    ~PromoGridView() override;

    const std::string& appKey() const { return appKey_; }
    const std::string& slotId() const { return slotId_; }

    void setDataSource(ui::DelegatePointer<PromoGridDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    void setDelegate(ui::DelegatePointer<PromoGridDelegate> delegate) { delegate_ = std::move(delegate); }
    void setDataLoadDelegate(ui::DelegatePointer<PromoGridDataLoadDelegate> delegate) { loadDelegate_ = std::move(delegate); }
    PromoGridDataLoadDelegate* dataLoadDelegate() const { return loadDelegate_.get(); }

    // Loads the promoter records in the background; the data-load delegate hears the end.
    void loadPromoterData();
    const std::vector<Value>& promoterRecords() const { return records_; }
    // The records' index of a cell: page (section) times apps per page plus its place (row).
    int arrayIndexForIndexPath(const ui::IndexPath& indexPath);

    // Drops the cells and asks the data source for the layout and the cells again.
    void reloadData();
    std::vector<PromoGridCell*> cells() const { return cells_; }
    int pageCount() const { return pages_; }

    void setFrame(const ui::Rect& frame) override;

private:
    friend class PromoGridCell;
    void cellTapped(PromoGridCell& cell);
    void loaded(const std::optional<Value>& answer);

    std::string appKey_;
    std::string slotId_;
    std::weak_ptr<ui::ViewController> currentViewController_;
    ui::DelegatePointer<PromoGridDataSource> dataSource_;
    ui::DelegatePointer<PromoGridDelegate> delegate_;
    ui::DelegatePointer<PromoGridDataLoadDelegate> loadDelegate_;
    std::vector<Value> records_;
    ui::ScrollView* pagesView_ = nullptr;
    std::vector<PromoGridCell*> cells_;
    int pages_ = 0;
    std::unique_ptr<HttpTask> load_;
};

}  // namespace platform
