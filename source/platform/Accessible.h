// SPDX-License-Identifier: MIT
#pragma once
// Roles for widgets the program draws itself. Assistive tools (AT-SPI) see a plain widget as a
// bare client area; these give it the role of what it is (a toolbar, a status bar, a splitter
// grip, a separator line, a link, a window) and, for links and buttons, a press action. The
// widget keeps its own accessible name and description.
#include <QAccessible>
#include <functional>

class QWidget;

namespace platform {

// Sets the role the widget reports; press, when given, is what the interface's press action
// runs (as a click would). Call it once, from the widget's constructor, before the widget gets
// a name, a title or a text: each of those makes the widget's interface, which is kept.
void setAccessibleRole(QWidget* widget, QAccessible::Role role, std::function<void()> press = {});

} // namespace platform
