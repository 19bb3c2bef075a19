#pragma once
// The shell as the login and registration screens see it: each call goes to the application
// delegate of the moment (nothing when there is none).
#include "account/AccountShell.h"

class AppAccountShell : public AccountShell {
public:
    platform::ui::Window* mainWindow() override;
    void getTempletConfigure() override;
    void getRecharegeListData() override;
    void getDynamicConfigure() override;
    void setSelectedTab(int tab) override;
    void setDisplayPhoneServer(int operation) override;
    void setNeedCountRequest(int limit) override;
    void setICountRequest(int count) override;
    void requestOutTimer() override;
    void displayView(int tag) override;
    bool bUploadMacFlag() const override;
    void whenUploadMacSettled(std::function<void()> settled) override;
};
