#pragma once
// The tab bar's badges as a screen sets them: a count on a tab's button, or its dot image.

class TabBadges {
public:
    virtual ~TabBadges() = default;
    // A count on the button of `tabIndex`; 0 removes it.
    virtual void setBadgeValue(int value, int tabIndex) = 0;
    // The badge image of `tabIndex` shown or hidden.
    virtual void setBadgeImage(int tabIndex, bool show) = 0;
};
