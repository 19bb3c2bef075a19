#pragma once
// Where the application makes what the tabs' screens ask of it and hands it to them: the tab
// shell's side (ShellWiring.cpp) and one file a tab (DialTabWiring.cpp, ContactsTabWiring.cpp,
// MoreTabWiring.cpp). Each object lives for the run; installBuiltScreens calls the install
// functions, which put each tab's maker in place of the shell's placeholder.
class AccountShell;
class ContactStoreReadiness;
class ContactsTabScreens;
class DialModeButtons;
class DialNumberReset;
class MainWindowRestoring;
class SimCountry;
class TabBadges;
class TabSwitching;

// The tab shell and the application delegate, as the screens ask them (ShellWiring.cpp).
AccountShell& appAccountShell();
TabSwitching& appTabSwitching();
TabBadges& appTabBadges();
DialModeButtons& appDialModeButtons();
ContactStoreReadiness& appContactStore();
SimCountry& appSimCountry();
DialNumberReset& appDialNumberReset();
MainWindowRestoring& appMainWindow();

// The contacts tab's screens, with the launch's store readiness and the backup screen.
ContactsTabScreens& contactsTabScreens();
void installContactsTab();

void installDialTab();

// The More tab's side is in MoreTabWiring.h.
