#pragma once

// Gives assistive tools the interfaces of the window's own kinds of control
// (its text boxes, bars, tower boxes, the window and its status line, and
// outside Windows its labels and buttons) in place of Qt's. Every control that
// needs one calls it before it can be asked for its accessible interface; it
// installs them once.
void installAccessibility();
