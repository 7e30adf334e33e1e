#include "screenreader/busguard.h"

// Only the Linux accessibility bus has a bridge to guard.
void guardAccessibilityBus() { }
QList<AtSpiMember> atSpiDeclarations()
{
    return {};
}
