// The screen tests' common headers on top of every test's: Qt's test, image and window
// headers and the screen toolkit's most used views, parsed once a build (see CMakeLists.txt).
#pragma once

#include "tests/support/headers/TestHeaders.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/UiDriver.h"
