#pragma once
// The host of the application store's pages (the application's page and its review page):
// the client configuration's "kAppReviewHost", which a stored setting of that name overrides.
#include "LogicLayer/source/ServerRequestSettings.h"

#include <string>

inline std::string appStoreHost() { return ServerRequestSettings::configurationValue("kAppReviewHost"); }
