#pragma once
// What the desktop opens for the application: web pages (http, https) and the store's pages
// (itms-apps) go to the program the desktop opens such addresses with, usually its browser.
// A telephone address keeps no opener, as a desktop places no calls through a tel: link, so
// a screen takes its own way for a device that cannot call; file addresses never open.
// The program registers these; tests register their own stand-ins instead.
void registerDesktopLinkOpeners();
