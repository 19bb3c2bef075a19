// The dial tab, made with what it asks of the shell, the launch and the contacts tab.
#include "app/AppScreens.h"
#include "app/CallWiring.h"
#include "app/TabWiring.h"
#include "contacts/ContactsTabScreens.h"
#include "dial/pad/DialViewController.h"

void installDialTab() {
    AppScreens::shared().dial = [] {
        return DialViewController::make({appDialModeButtons(), appTabBadges(), appContactStore(), appSimCountry(),
                                         contactsTabScreens(), &appCallLinks()});
    };
}
