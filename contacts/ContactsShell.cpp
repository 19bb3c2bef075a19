/*
 * Holds the single process-wide set of shell hooks; `reset` replaces it with an empty one.
 */
#include "contacts/ContactsShell.h"

ContactsShell& ContactsShell::shared() {
    static ContactsShell shell;
    return shell;
}

void ContactsShell::reset() { shared() = ContactsShell(); }
