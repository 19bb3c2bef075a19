/*
 * Keeps the single shell pointer in an atomic; shared() returns null until setShared has run.
 */
#include "account/AccountShell.h"

#include <atomic>

namespace {
std::atomic<AccountShell*> gShell{nullptr};
}

AccountShell* AccountShell::shared() { return gShell.load(); }

void AccountShell::setShared(AccountShell* shell) { gShell.store(shell); }
