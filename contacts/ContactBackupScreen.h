#pragma once
// The contact backup screen as the contacts list opens it from its 备份 button. It is built
// apart from the list (contacts_backup_screen), so app/ makes it and hands this over.
#include <memory>

namespace platform::ui {
class ViewController;
}

class ContactBackupScreen {
public:
    virtual ~ContactBackupScreen() = default;
    // A new backup screen (ContactManagerViewController); empty: nothing opens.
    virtual std::shared_ptr<platform::ui::ViewController> makeContactManager() = 0;
};
