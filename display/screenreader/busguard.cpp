#include "screenreader/busguard.h"

#include "screenreader/textpieces.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QPointer>
#include <QVariant>

#include <climits>

namespace {

// Where Qt's bridge keeps the accessible objects, and the name of its
// connection to the accessibility bus.
const QString ObjectsPath = QStringLiteral("/org/a11y/atspi/accessible");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString ConnectionName = QStringLiteral("a11y");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

// How many arguments each AT-SPI method takes that has any. The bridge
// reads them without counting them first; a call with fewer is refused.
int argumentsTaken(const QString &interface, const QString &member)
{
    static const QHash<QString, int> counts = [] {
        QHash<QString, int> table;
        const auto add = [&table](const char *interfaceName,
                                  std::initializer_list<std::pair<const char *, int>> methods) {
            for (const auto &[name, count] : methods)
                table.insert(QLatin1String(interfaceName) + u'.' + QLatin1String(name), count);
        };
        add("org.freedesktop.DBus.Properties", {{"Get", 2}, {"Set", 3}});
        add("org.a11y.atspi.Accessible", {{"GetChildAtIndex", 1}});
        add("org.a11y.atspi.Application", {{"GetLocale", 1}});
        add("org.a11y.atspi.Action",
            {{"DoAction", 1},
             {"GetName", 1},
             {"GetLocalizedName", 1},
             {"GetDescription", 1},
             {"GetKeyBinding", 1}});
        add("org.a11y.atspi.Component",
            {{"Contains", 3},
             {"GetAccessibleAtPoint", 3},
             {"GetExtents", 1},
             {"GetPosition", 1},
             {"SetExtents", 5},
             {"SetPosition", 3},
             {"SetSize", 2},
             {"ScrollTo", 1},
             {"ScrollToPoint", 3}});
        add("org.a11y.atspi.Text",
            {{"AddSelection", 2},        {"GetAttributeRun", 2},   {"GetAttributeValue", 2},
             {"GetAttributes", 1},       {"GetBoundedRanges", 7},  {"GetCharacterAtOffset", 1},
             {"GetCharacterExtents", 2}, {"GetOffsetAtPoint", 3},  {"GetRangeExtents", 3},
             {"GetSelection", 1},        {"GetStringAtOffset", 2}, {"GetText", 2},
             {"GetTextAfterOffset", 2},  {"GetTextAtOffset", 2},   {"GetTextBeforeOffset", 2},
             {"RemoveSelection", 1},     {"ScrollSubstringTo", 3}, {"ScrollSubstringToPoint", 5},
             {"SetCaretOffset", 1},      {"SetSelection", 3}});
        add("org.a11y.atspi.EditableText",
            {{"CopyText", 2},
             {"CutText", 2},
             {"DeleteText", 2},
             {"InsertText", 3},
             {"PasteText", 1},
             {"SetTextContents", 1}});
        add("org.a11y.atspi.Selection",
            {{"GetSelectedChild", 1},
             {"SelectChild", 1},
             {"DeselectSelectedChild", 1},
             {"IsChildSelected", 1},
             {"DeselectChild", 1}});
        add("org.a11y.atspi.Table",
            {{"GetAccessibleAt", 2},
             {"GetIndexAt", 2},
             {"GetRowAtIndex", 1},
             {"GetColumnAtIndex", 1},
             {"GetRowDescription", 1},
             {"GetColumnDescription", 1},
             {"GetRowExtentAt", 2},
             {"GetColumnExtentAt", 2},
             {"GetRowHeader", 1},
             {"GetColumnHeader", 1},
             {"IsRowSelected", 1},
             {"IsColumnSelected", 1},
             {"IsSelected", 2},
             {"AddRowSelection", 1},
             {"AddColumnSelection", 1},
             {"RemoveRowSelection", 1},
             {"RemoveColumnSelection", 1},
             {"GetRowColumnExtentsAtIndex", 1}});
        return table;
    }();
    return counts.value(interface + u'.' + member, 0);
}

// The accessible object a path of the bridge stands for.
QAccessibleInterface *objectAt(const QString &path)
{
    if (path == RootPath)
        return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    bool ok = false;
    const uint id = path.mid(ObjectsPath.size() + 1).toUInt(&ok);
    return ok ? QAccessible::accessibleInterface(id) : nullptr;
}

int characterCount(const QString &path)
{
    QAccessibleInterface *object = objectAt(path);
    QAccessibleTextInterface *text = object ? object->textInterface() : nullptr;
    return text ? text->characterCount() : 0;
}

// Stands at the bridge's place on the bus and hands it every call it can
// answer safely.
class BridgeGuard : public QDBusVirtualObject
{
public:
    explicit BridgeGuard(QDBusVirtualObject *guarded)
        : QDBusVirtualObject(guarded)
        , bridge(guarded)
    { }

    QString introspect(const QString &path) const override
    {
        return bridge ? bridge->introspect(path) : QString();
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (!bridge)
            return false;
        const QString interface = message.interface();
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        if (interface == Properties && member == QLatin1String("GetAll")) {
            // Qt 6.4's bridge takes every Properties call for Get or Set, and
            // reads a property name that GetAll does not have.
            connection.send(message.createErrorReply(
                QDBusError::NotSupported,
                QStringLiteral("GetAll is not answered here; ask for each property with Get")));
            return true;
        }
        if (answerValueText(interface, member, message, arguments, connection))
            return true;
        if (arguments.size() < argumentsTaken(interface, member)) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                     QStringLiteral("%1.%2 takes %3 arguments")
                                                         .arg(interface, member)
                                                         .arg(argumentsTaken(interface, member))));
            return true;
        }
        if (QVariantList bounded = arguments;
            keepWithinText(interface, member, message.path(), bounded)) {
            QDBusMessage call = message;
            call.setArguments(bounded);
            return bridge->handleMessage(call, connection);
        }
        return bridge->handleMessage(message, connection);
    }

private:
    // Value.Text, the value as words (at-spi2-core 2.56, which Orca 48 asks
    // for and says instead of the number and its share of the range): the
    // bridge has no such property, so a bar's value text is given here, as
    // the program writes it ("1.0"). True if it answered.
    static bool answerValueText(const QString &interface, const QString &member,
                                const QDBusMessage &message, const QVariantList &arguments,
                                const QDBusConnection &connection)
    {
        if (interface != Properties || member != QLatin1String("Get") || arguments.size() != 2
            || arguments[0].toString() != QLatin1String("org.a11y.atspi.Value")
            || arguments[1].toString() != QLatin1String("Text"))
            return false;
        QAccessibleInterface *object = objectAt(message.path());
        if (!object || !object->valueInterface())
            return false;
        connection.send(message.createReply(
            QVariant::fromValue(QDBusVariant(object->text(QAccessible::Value)))));
        return true;
    }

    // Brings the offsets and lengths of a text call within the text; true if
    // it changed any.
    static bool keepWithinText(const QString &interface, const QString &member, const QString &path,
                               QVariantList &arguments)
    {
        if (interface == QLatin1String("org.a11y.atspi.Text")
            && member == QLatin1String("GetRangeExtents")) {
            // Qt asks for every character from the start to the end, one by one.
            const TextSegment asked{arguments[0].toInt(), arguments[1].toInt()};
            const TextSegment looked = rangeToLookAt(asked, characterCount(path));
            if (looked == asked)
                return false;
            arguments[0] = looked.start;
            arguments[1] = looked.end;
            return true;
        }
        if (interface == QLatin1String("org.a11y.atspi.EditableText")
            && member == QLatin1String("InsertText")) {
            // Qt makes the text as long as the length says, filling the rest
            // with whatever memory holds, up to 2^31 - 1 characters.
            const int length = arguments[2].toInt();
            const int size =
                static_cast<int>(std::min<qsizetype>(arguments[1].toString().size(), INT_MAX));
            if (length >= 0 && length <= size)
                return false;
            arguments[2] = std::clamp(length, 0, size);
            return true;
        }
        return false;
    }

    QPointer<QDBusVirtualObject> bridge;
};

// Puts the guard at the bridge's place on its connection, once the bridge
// has taken it.
void standInFront()
{
    QDBusConnection bus(ConnectionName);
    if (!bus.isConnected())
        return;
    QObject *registered = bus.objectRegisteredAt(ObjectsPath);
    auto *bridge = qobject_cast<QDBusVirtualObject *>(registered);
    if (!bridge || dynamic_cast<BridgeGuard *>(bridge))
        return;
    // Qt's bridge (6.4, and still so in later releases) asks the registry for
    // the events that listeners want when it starts, and only then subscribes
    // to the registry's signal of new listeners: a listener registered in
    // between, as when a screen reader starts with the program or turns
    // accessibility on, is never sent its events. Now that the subscription
    // stands, the bridge is made to ask once more (its own slot for that
    // signal), and the registry's answer holds every listener.
    QMetaObject::invokeMethod(bridge, "eventListenerRegistered", Qt::DirectConnection,
                              Q_ARG(QString, QString()), Q_ARG(QString, QString()));
    auto *guard = new BridgeGuard(bridge);
    bus.unregisterObject(ObjectsPath);
    if (!bus.registerVirtualObject(ObjectsPath, guard, QDBusConnection::SubPath)) {
        bus.registerVirtualObject(ObjectsPath, bridge, QDBusConnection::SubPath);
        delete guard;
    }
}

class ActivationWatch : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        // The bridge turns accessibility on first and then takes its place
        // on the bus.
        if (active && QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), standInFront,
                                      Qt::QueuedConnection);
    }
};

} // namespace

void guardAccessibilityBus()
{
    // Kept to the end of the process: Qt's list of observers outlives every
    // object the program destroys.
    static auto *const watch = new ActivationWatch;
    QAccessible::installActivationObserver(watch);
    if (QAccessible::isActive() && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), standInFront, Qt::QueuedConnection);
}
