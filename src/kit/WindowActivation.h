#pragma once

class QWidget;

namespace WindowActivation {
// Asks for `widget`'s window to become the active window, unless that window
// takes no focus (the island while it leaves the keyboard alone): asking
// then only earns a warning, and the island activates itself when it
// starts taking the keyboard. True when asked.
bool activate(QWidget *widget);
// Whether `widget`'s window may take the focus now.
bool acceptsFocus(const QWidget *widget);
} // namespace WindowActivation
