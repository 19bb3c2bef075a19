#pragma once
// The application delegate's new-version alert, as the More tab's 版本检测 opens it when a
// newer version is announced.

class NewVersionPrompt {
public:
    virtual ~NewVersionPrompt() = default;
    virtual void displayUpdateView() = 0;
};
