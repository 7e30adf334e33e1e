/*
 * Gives Qt a single factory that asks each of the program's own factories in turn for an
 * interface, and starts the bus guard with it.
 */
#include "screenreader/install.h"

#include "screenreader/bars.h"
#include "screenreader/busguard.h"
#include "screenreader/plaincontrols.h"
#include "screenreader/textboxes.h"
#include "screenreader/window.h"
#include "towerview.h"

#include <QAccessible>

namespace {

QAccessibleInterface *accessibleWindowControl(const QString &className, QObject *object)
{
    // The order matters only where two factories would take the same object: the first interface
    // given is used.
    for (const auto factory : {accessibleTextBox, accessibleBar, accessibleTowerView,
                               accessibleWindowPart, accessiblePlainControl})
        if (QAccessibleInterface *iface = factory(className, object))
            return iface;
    return nullptr;
}

} // namespace

void installAccessibility()
{
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(accessibleWindowControl);
        guardAccessibilityBus();
        return true;
    }();
}
