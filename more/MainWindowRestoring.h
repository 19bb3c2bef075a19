#pragma once
// The application delegate's main window made key and visible again, as an overlay window
// (the in-call area-code overlay) asks when it closes.

class MainWindowRestoring {
public:
    virtual ~MainWindowRestoring() = default;
    virtual void restoreMainWindow() = 0;
};
