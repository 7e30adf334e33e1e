#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// The interface of a label or a push button of the class `className`, as Qt
// gives it (a label named by its text and the label for its buddy; a button
// named by its text that the press action clicks), but placed in the screen's
// pixels (devicepixels.h). None for any other object, and none on Windows,
// where Qt's own interfaces are placed right.
QAccessibleInterface *accessiblePlainControl(const QString &className, QObject *object);
