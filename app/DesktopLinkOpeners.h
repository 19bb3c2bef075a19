#pragma once
// What the desktop opens for the application: web pages (http, https) go to the program the
// desktop opens such addresses with, usually its browser; a store page (itms-apps) goes there
// as the store's web page, the same host, path and query over https, as no program of the
// desktop takes the store's own scheme. A telephone address keeps no opener, as a desktop
// places no calls through a tel: link, so a screen takes its own way for a device that cannot
// call (a number in a text is no link there); file addresses never open.
// The program registers these; tests register their own stand-ins instead.
#include <optional>
#include <string>

void registerDesktopLinkOpeners();

// The web page of a store address ("itms-apps://host/path?query" -> "https://host/path?query");
// nothing for another scheme or an address without a host.
std::optional<std::string> storeWebPage(const std::string& storeAddress);
