#pragma once
// The More tab as the application makes it (MoreTabWiring.cpp): what it asks of the shell, the
// delegate, the dial tab, the call entry and the login window, and the screens of other
// folders its menu opens.
#include "more/MoreViewController.h"

#include <memory>

class MoreScreens;

// The screens of other folders the More tab opens by class name.
MoreScreens& moreTabScreens();
// What the application hands the More tab.
MoreViewController::Collaborators moreTabCollaborators();
// The More tab's instance for the run: the one made already, else a new one.
std::shared_ptr<MoreViewController> moreTab();
void installMoreTab();
