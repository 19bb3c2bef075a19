/*
 * Forwards to UserFolder::ensureForCurrentUser.
 */
#include "Common/CommonStaticMethod.h"

#include "LogicLayer/source/UserFolder.h"

std::optional<std::filesystem::path> CommonStaticMethod::beSureHaveUserFile() {
    return UserFolder::ensureForCurrentUser();
}
