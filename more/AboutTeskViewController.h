#pragma once
// The about page ("帮助中心"): logo, version, the customer-service phone and chat id when
// configured, the company lines, and two rows leading to the help text and the terms.
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

class AboutTeskViewController : public platform::ui::ViewController,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate {
public:
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override { return 2; }
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    platform::ui::Label* addShadowedLabel(const platform::ui::Rect& frame, const std::string& text);
};
