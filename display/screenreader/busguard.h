#pragma once

#include <QList>
#include <QString>

// On the Linux accessibility bus (AT-SPI), a check in front of Qt's bridge:
// a call reaches the bridge only when its interface is one the object has,
// its member is a method AT-SPI defines for that interface and its arguments
// have the D-Bus signature AT-SPI declares (for properties, Get and Set of a
// declared property with its declared type; GetAll is answered with every
// property of the interface). Everything else is refused with the standard
// D-Bus error. The offsets, lengths and ranges of Text and EditableText calls
// are kept to the text, and a text set or inserted through the bus to
// longestTextFromTheBus characters. Call it once; it takes its place in front
// of the bridge whenever accessibility turns on, and says on standard error
// when it cannot.
void guardAccessibilityBus();

// The longest text a client may leave in a text box through the bus: the
// whole 10-disc log (18,373 characters) fits with room to spare.
inline constexpr int longestTextFromTheBus = 32768;

// What AT-SPI declares, as the guard holds it: a method with the signature of
// its arguments, or a property with its type and whether it may be set.
struct AtSpiMember
{
    QString interface; // without "org.a11y.atspi."
    QString name;
    QString kind;      // "method", or a property's access: "read" or "readwrite"
    QString signature; // a method's arguments in, a property's type
};
QList<AtSpiMember> atSpiDeclarations();
