#include "screenreader/busguard.h"

#include "screenreader/listenerwatch.h"
#include "screenreader/rawfilter.h"
#include "screenreader/textpieces.h"

#include <QAccessible>
#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// Where Qt's bridge keeps the accessible objects, and the name of its
// connection to the accessibility bus.
const QString ObjectsPath = QStringLiteral("/org/a11y/atspi/accessible");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString ConnectionName = QStringLiteral("a11y");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString Introspectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString AtSpi = QStringLiteral("org.a11y.atspi.");

struct Declared
{
    const char *interface;
    const char *name;
    const char *signature;
    bool writable;
};

// What AT-SPI declares for the interfaces Qt's bridge serves: the methods
// with the D-Bus signature of their arguments, and the properties with their
// type and access. Copied from at-spi2-core 2.46's introspection (its
// xml/<Interface>.xml, which Debian 12's libatk-bridge2.0-0 carries compiled
// in); test_accessibility (guardHoldsAtSpisOwnTable) compares it with the
// copy installed on the machine.
constexpr Declared Methods[] = {
    {"Accessible", "GetChildAtIndex", "i", false},
    {"Accessible", "GetChildren", "", false},
    {"Accessible", "GetIndexInParent", "", false},
    {"Accessible", "GetRelationSet", "", false},
    {"Accessible", "GetRole", "", false},
    {"Accessible", "GetRoleName", "", false},
    {"Accessible", "GetLocalizedRoleName", "", false},
    {"Accessible", "GetState", "", false},
    {"Accessible", "GetAttributes", "", false},
    {"Accessible", "GetApplication", "", false},
    {"Accessible", "GetInterfaces", "", false},
    {"Application", "GetLocale", "u", false},
    {"Component", "Contains", "iiu", false},
    {"Component", "GetAccessibleAtPoint", "iiu", false},
    {"Component", "GetExtents", "u", false},
    {"Component", "GetPosition", "u", false},
    {"Component", "GetSize", "", false},
    {"Component", "GetLayer", "", false},
    {"Component", "GetMDIZOrder", "", false},
    {"Component", "GrabFocus", "", false},
    {"Component", "GetAlpha", "", false},
    {"Component", "SetExtents", "iiiiu", false},
    {"Component", "SetPosition", "iiu", false},
    {"Component", "SetSize", "ii", false},
    {"Component", "ScrollTo", "u", false},
    {"Component", "ScrollToPoint", "uii", false},
    {"Action", "GetDescription", "i", false},
    {"Action", "GetName", "i", false},
    {"Action", "GetLocalizedName", "i", false},
    {"Action", "GetKeyBinding", "i", false},
    {"Action", "GetActions", "", false},
    {"Action", "DoAction", "i", false},
    {"Text", "GetStringAtOffset", "iu", false},
    {"Text", "GetText", "ii", false},
    {"Text", "SetCaretOffset", "i", false},
    {"Text", "GetTextBeforeOffset", "iu", false},
    {"Text", "GetTextAtOffset", "iu", false},
    {"Text", "GetTextAfterOffset", "iu", false},
    {"Text", "GetCharacterAtOffset", "i", false},
    {"Text", "GetAttributeValue", "is", false},
    {"Text", "GetAttributes", "i", false},
    {"Text", "GetDefaultAttributes", "", false},
    {"Text", "GetCharacterExtents", "iu", false},
    {"Text", "GetOffsetAtPoint", "iiu", false},
    {"Text", "GetNSelections", "", false},
    {"Text", "GetSelection", "i", false},
    {"Text", "AddSelection", "ii", false},
    {"Text", "RemoveSelection", "i", false},
    {"Text", "SetSelection", "iii", false},
    {"Text", "GetRangeExtents", "iiu", false},
    {"Text", "GetBoundedRanges", "iiiiuuu", false},
    {"Text", "GetAttributeRun", "ib", false},
    {"Text", "GetDefaultAttributeSet", "", false},
    {"Text", "ScrollSubstringTo", "iiu", false},
    {"Text", "ScrollSubstringToPoint", "iiuii", false},
    {"EditableText", "SetTextContents", "s", false},
    {"EditableText", "InsertText", "isi", false},
    {"EditableText", "CopyText", "ii", false},
    {"EditableText", "CutText", "ii", false},
    {"EditableText", "DeleteText", "ii", false},
    {"EditableText", "PasteText", "i", false},
    {"Table", "GetAccessibleAt", "ii", false},
    {"Table", "GetIndexAt", "ii", false},
    {"Table", "GetRowAtIndex", "i", false},
    {"Table", "GetColumnAtIndex", "i", false},
    {"Table", "GetRowDescription", "i", false},
    {"Table", "GetColumnDescription", "i", false},
    {"Table", "GetRowExtentAt", "ii", false},
    {"Table", "GetColumnExtentAt", "ii", false},
    {"Table", "GetRowHeader", "i", false},
    {"Table", "GetColumnHeader", "i", false},
    {"Table", "GetSelectedRows", "", false},
    {"Table", "GetSelectedColumns", "", false},
    {"Table", "IsRowSelected", "i", false},
    {"Table", "IsColumnSelected", "i", false},
    {"Table", "IsSelected", "ii", false},
    {"Table", "AddRowSelection", "i", false},
    {"Table", "AddColumnSelection", "i", false},
    {"Table", "RemoveRowSelection", "i", false},
    {"Table", "RemoveColumnSelection", "i", false},
    {"Table", "GetRowColumnExtentsAtIndex", "i", false},
    {"Selection", "GetSelectedChild", "i", false},
    {"Selection", "SelectChild", "i", false},
    {"Selection", "DeselectSelectedChild", "i", false},
    {"Selection", "IsChildSelected", "i", false},
    {"Selection", "SelectAll", "", false},
    {"Selection", "ClearSelection", "", false},
    {"Selection", "DeselectChild", "i", false},
};
constexpr Declared PropertyTable[] = {
    {"Accessible", "Name", "s", false},
    {"Accessible", "Description", "s", false},
    {"Accessible", "Parent", "(so)", false},
    {"Accessible", "ChildCount", "i", false},
    {"Accessible", "Locale", "s", false},
    {"Accessible", "AccessibleId", "s", false},
    {"Application", "ToolkitName", "s", false},
    {"Application", "Version", "s", false},
    {"Application", "AtspiVersion", "s", false},
    {"Application", "Id", "i", true},
    {"Action", "NActions", "i", false},
    {"Text", "CharacterCount", "i", false},
    {"Text", "CaretOffset", "i", false},
    {"Value", "MinimumValue", "d", false},
    {"Value", "MaximumValue", "d", false},
    {"Value", "MinimumIncrement", "d", false},
    {"Value", "CurrentValue", "d", true},
    {"Value", "Text", "s", false},
    {"Table", "NRows", "i", false},
    {"Table", "NColumns", "i", false},
    {"Table", "Caption", "(so)", false},
    {"Table", "Summary", "(so)", false},
    {"Table", "NSelectedRows", "i", false},
    {"Table", "NSelectedColumns", "i", false},
    {"Selection", "NSelectedChildren", "i", false},
};

// The standard D-Bus errors the guard answers with.
const QString UnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString UnknownInterface = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");
const QString UnknownObject = QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
const QString UnknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString InvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString PropertyReadOnly = QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly");
const QString NotSupported = QStringLiteral("org.freedesktop.DBus.Error.NotSupported");

QString key(const QString &interface, const QString &name)
{
    return interface + u'.' + name;
}

const QHash<QString, const Declared *> &methodTable()
{
    static const QHash<QString, const Declared *> table = [] {
        QHash<QString, const Declared *> made;
        for (const Declared &method : Methods)
            made.insert(key(AtSpi + QLatin1String(method.interface), QLatin1String(method.name)),
                        &method);
        return made;
    }();
    return table;
}

const QHash<QString, const Declared *> &propertyTable()
{
    static const QHash<QString, const Declared *> table = [] {
        QHash<QString, const Declared *> made;
        for (const Declared &property : PropertyTable)
            made.insert(
                key(AtSpi + QLatin1String(property.interface), QLatin1String(property.name)),
                &property);
        return made;
    }();
    return table;
}

QStringList propertiesOf(const QString &interface)
{
    QStringList names;
    for (const Declared &property : PropertyTable)
        if (AtSpi + QLatin1String(property.interface) == interface)
            names << QLatin1String(property.name);
    return names;
}

// The accessible object a path of the bridge stands for.
QAccessibleInterface *objectAt(const QString &path)
{
    if (path == RootPath)
        return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    if (!path.startsWith(ObjectsPath + u'/'))
        return nullptr;
    bool ok = false;
    const uint id = path.mid(ObjectsPath.size() + 1).toUInt(&ok);
    QAccessibleInterface *object = ok ? QAccessible::accessibleInterface(id) : nullptr;
    return object && object->isValid() ? object : nullptr;
}

// The interfaces Qt's bridge gives an object on the bus (its
// AtSpiAdaptor::accessibleInterfaces, which GetInterfaces answers with).
QSet<QString> interfacesOf(QAccessibleInterface *object)
{
    QSet<QString> names{AtSpi + QLatin1String("Accessible")};
    QObject *const owner = object->object();
    if (!object->rect().isEmpty() || (owner && owner->isWidgetType())
        || object->role() == QAccessible::ListItem || object->role() == QAccessible::Cell
        || object->role() == QAccessible::TreeItem || object->role() == QAccessible::Row
        || (owner && owner->inherits("QSGItem")))
        names << AtSpi + QLatin1String("Component");
    if (object->role() == QAccessible::Application)
        names << AtSpi + QLatin1String("Application");
    if (object->actionInterface() || object->valueInterface())
        names << AtSpi + QLatin1String("Action");
    if (object->textInterface())
        names << AtSpi + QLatin1String("Text");
    if (object->editableTextInterface())
        names << AtSpi + QLatin1String("EditableText");
    if (object->valueInterface())
        names << AtSpi + QLatin1String("Value");
    if (object->tableInterface())
        names << AtSpi + QLatin1String("Table");
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (object->selectionInterface())
        names << AtSpi + QLatin1String("Selection");
#endif
    return names;
}

// The D-Bus signature of the value a variant argument holds.
QString signatureOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    const char *signature = QDBusMetaType::typeToSignature(value.metaType());
    return signature ? QLatin1String(signature) : QString();
}

int characterCount(QAccessibleInterface *object)
{
    QAccessibleTextInterface *text = object->textInterface();
    return text ? text->characterCount() : 0;
}

// The most combining marks one character may carry in a text from the bus:
// Unicode's stream-safe text format (UAX #15) allows 30 in a row. Qt lays out
// a character with many marks in a time that grows with their square (a
// letter with 30,000 took 0.6 s to set in the log).
constexpr int mostMarksInARow = 30;

int longestRunOfMarks(const QString &text)
{
    int longest = 0;
    int run = 0;
    for (const char32_t character : QStringView(text).toUcs4()) {
        run = QChar::isMark(character) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Brings the offsets, lengths and ranges of a text call within the text of
// the object, and refuses an edit that would leave it longer than
// longestTextFromTheBus; the empty string when the call may go on, else why
// not.
QString keepWithinText(const QString &interface, const QString &member,
                       QAccessibleInterface *object, QVariantList &arguments)
{
    const int size = characterCount(object);
    const auto offset = [&](int index) {
        arguments[index] = std::clamp(arguments[index].toInt(), 0, size);
    };
    // A range from start to end; an end of -1 stands for the end of the text.
    const auto range = [&](int start, int end) {
        const int first = std::clamp(arguments[start].toInt(), 0, size);
        const int last = arguments[end].toInt() == -1 ? size : arguments[end].toInt();
        arguments[start] = first;
        arguments[end] = std::clamp(last, first, size);
    };
    const auto tooLong = [&](qsizetype added, qsizetype removed) {
        return qsizetype(size) - removed + added > longestTextFromTheBus
            ? QStringLiteral("a text box holds at most %1 characters set through the bus")
                  .arg(longestTextFromTheBus)
            : QString();
    };
    if (interface == AtSpi + QLatin1String("Text")) {
        if (member == QLatin1String("GetRangeExtents")) {
            // Qt asks for every character from the start to the end, one by
            // one; a range cut to the text and one offset on either side gives
            // the same answer.
            const TextSegment looked =
                rangeToLookAt({arguments[0].toInt(), arguments[1].toInt()}, size);
            // Every offset after the text has the same empty place: a range
            // wholly after it is looked at from one offset past its end. Qt
            // counts up to the end inclusive, which never ends at 2^31 - 1.
            const int start = std::min(looked.start, size + 1);
            arguments[0] = start;
            arguments[1] = looked.end == -1 ? -1 : std::min(looked.end, std::max(size, start) + 1);
        } else if (member == QLatin1String("GetText") || member == QLatin1String("AddSelection")
                   || member == QLatin1String("ScrollSubstringTo")
                   || member == QLatin1String("ScrollSubstringToPoint")) {
            range(0, 1);
        } else if (member == QLatin1String("SetSelection")) {
            range(1, 2);
        } else if (member == QLatin1String("SetCaretOffset")) {
            offset(0);
        }
        return {};
    }
    if (interface != AtSpi + QLatin1String("EditableText"))
        return {};
    if (member == QLatin1String("SetTextContents") || member == QLatin1String("InsertText")
        || member == QLatin1String("PasteText")) {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        const QString given = member == QLatin1String("SetTextContents") ? arguments[0].toString()
            : member == QLatin1String("InsertText")                      ? arguments[1].toString()
            : clipboard                                                  ? clipboard->text()
                                                                         : QString();
        if (longestRunOfMarks(given) > mostMarksInARow)
            return QStringLiteral("a character carries at most %1 combining marks set through "
                                  "the bus (Unicode's stream-safe text format, UAX #15)")
                .arg(mostMarksInARow);
        if (longestGraphemeCluster(given) > longestClusterFromTheBus)
            return QStringLiteral("a character (grapheme cluster) has at most %1 UTF-16 code "
                                  "units set through the bus")
                .arg(longestClusterFromTheBus);
    }
    if (member == QLatin1String("SetTextContents"))
        return tooLong(arguments[0].toString().size(), size);
    if (member == QLatin1String("InsertText")) {
        // Qt makes the text as long as the length says, filling the rest with
        // whatever memory holds, and pads the text with spaces up to an
        // offset past its end.
        QString text = arguments[1].toString();
        const int length = std::clamp(arguments[2].toInt(), 0,
                                      static_cast<int>(std::min<qsizetype>(text.size(), INT_MAX)));
        text.truncate(length);
        offset(0);
        arguments[1] = text;
        arguments[2] = length;
        return tooLong(length, 0);
    }
    if (member == QLatin1String("PasteText")) {
        offset(0);
        const QClipboard *clipboard = QGuiApplication::clipboard();
        return tooLong(clipboard ? clipboard->text().size() : 0, 0);
    }
    if (member == QLatin1String("CopyText") || member == QLatin1String("CutText")
        || member == QLatin1String("DeleteText"))
        range(0, 1);
    return {};
}

// GetAll: the answer of the object's own bridge to a Get of each property of
// the interface, asked in the program itself (Qt D-Bus hands a call to the
// connection's own name to the object registered there, this guard, at once,
// without the bus), so that nothing is waited for and nothing is left out;
// only a property the bridge does not answer, which a Get is refused every
// time, is not in the map. An answer that cannot be had makes GetAll an error.
// (GetAll itself is not handed to Qt 6.4's bridge: it reads a property name
// that GetAll does not have, and crashes.)
QDBusMessage allProperties(const QDBusMessage &asked, const QDBusConnection &connection,
                           const QStringList &names)
{
    const QString interface = asked.arguments().value(0).toString();
    QVariantMap all;
    for (const QString &name : names) {
        QDBusMessage get = QDBusMessage::createMethodCall(connection.baseService(), asked.path(),
                                                          Properties, QStringLiteral("Get"));
        get << interface << name;
        const QDBusMessage reply = connection.call(get, QDBus::Block);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            all.insert(name, reply.arguments().constFirst().value<QDBusVariant>().variant());
            continue;
        }
        // What the bridge does not answer for this object.
        if (reply.type() == QDBusMessage::ErrorMessage
            && (reply.errorName() == UnknownMethod || reply.errorName() == UnknownProperty
                || reply.errorName() == NotSupported))
            continue;
        return asked.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                      QStringLiteral("%1.%2 could not be read (%3)")
                                          .arg(interface, name, reply.errorMessage()));
    }
    return asked.createReply(QVariant::fromValue(all));
}

// Stands at the bridge's place on the bus and hands it only the calls AT-SPI
// defines, with what it declares; answers the rest with an error.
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
        const auto refuse = [&](const QString &error, const QString &why) {
            connection.send(message.createErrorReply(error, why));
            return true;
        };
        const QString interface = message.interface();
        const QString member = message.member();
        const QString signature = message.signature();
        if (interface == Introspectable)
            return bridge->handleMessage(message, connection);
        QAccessibleInterface *object = objectAt(message.path());
        if (!object)
            return refuse(UnknownObject,
                          QStringLiteral("no accessible object at %1").arg(message.path()));
        const QSet<QString> interfaces = interfacesOf(object);
        if (answerValueText(interface, member, message, message.arguments(), connection))
            return true;
        if (interface == Properties)
            return properties(message, connection, interfaces, refuse);
        if (!interfaces.contains(interface))
            return refuse(UnknownInterface,
                          QStringLiteral("%1 has no interface %2").arg(message.path(), interface));
        const Declared *method = methodTable().value(key(interface, member));
        if (!method)
            return refuse(UnknownMethod,
                          QStringLiteral("%1 has no method %2").arg(interface, member));
        if (signature != QLatin1String(method->signature))
            return refuse(InvalidArgs,
                          QStringLiteral("%1.%2 takes (%3), not (%4)")
                              .arg(interface, member, QLatin1String(method->signature), signature));
        if (interface == AtSpi + QLatin1String("Text")
            && member == QLatin1String("GetBoundedRanges"))
            // Qt 6.4's bridge cannot send its answer ("Unregistered type
            // QList<QSpiTextRange>") and leaves the call unanswered.
            return refuse(NotSupported,
                          QStringLiteral("Text.GetBoundedRanges is not answered "
                                         "here; ask for the text and its extents"));
        QVariantList arguments = message.arguments();
        if (const QString why = keepWithinText(interface, member, object, arguments);
            !why.isEmpty())
            return refuse(InvalidArgs, why);
        if (arguments == message.arguments())
            return handOn(message, connection);
        // A copy of the call with the arguments kept to the text; its
        // sender and serial stay those of the call, so the answer reaches
        // the client. (QDBusMessage::setArguments does not detach the copy
        // in Qt 6.4, so the call handed in changes with it; the copy is what
        // is handed on all the same. The bus test's InsertText and
        // GetRangeExtents rows fail when the uncut call reaches the bridge.)
        QDBusMessage call = message;
        call.setArguments(arguments);
        return handOn(call, connection);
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
        if (interface != Properties || member != QLatin1String("Get")
            || message.signature() != QLatin1String("ss") || arguments.size() != 2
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

    template <typename Refuse>
    bool properties(const QDBusMessage &message, const QDBusConnection &connection,
                    const QSet<QString> &interfaces, const Refuse &refuse)
    {
        const QString member = message.member();
        const QString signature = message.signature();
        const QVariantList arguments = message.arguments();
        const QString asked = arguments.value(0).toString();
        const QString wanted = member == QLatin1String("Get") ? QStringLiteral("ss")
            : member == QLatin1String("Set")                  ? QStringLiteral("ssv")
            : member == QLatin1String("GetAll")               ? QStringLiteral("s")
                                                              : QString();
        if (wanted.isEmpty())
            return refuse(UnknownMethod,
                          QStringLiteral("%1 has no method %2").arg(Properties, member));
        if (signature != wanted)
            return refuse(InvalidArgs,
                          QStringLiteral("%1.%2 takes (%3), not (%4)")
                              .arg(Properties, member, wanted, signature));
        if (!interfaces.contains(asked))
            return refuse(UnknownInterface,
                          QStringLiteral("%1 has no interface %2").arg(message.path(), asked));
        if (member == QLatin1String("GetAll")) {
            connection.send(allProperties(message, connection, propertiesOf(asked)));
            return true;
        }
        const QString name = arguments.value(1).toString();
        const Declared *property = propertyTable().value(key(asked, name));
        if (!property)
            return refuse(UnknownProperty,
                          QStringLiteral("%1 has no property %2").arg(asked, name));
        if (member == QLatin1String("Get"))
            return handOn(message, connection);
        if (!property->writable)
            return refuse(PropertyReadOnly, QStringLiteral("%1.%2 is read-only").arg(asked, name));
        if (asked == AtSpi + QLatin1String("Application"))
            // Qt's bridge changes the application's id and sends no answer;
            // the id is the bridge's own.
            return refuse(PropertyReadOnly,
                          QStringLiteral("the application's Id is not set from the bus"));
        const QString given = signatureOf(arguments.value(2).value<QDBusVariant>().variant());
        if (given != QLatin1String(property->signature))
            // Qt's bridge turns any value that is not a number into 0.
            return refuse(InvalidArgs,
                          QStringLiteral("%1.%2 is of type %3, not %4")
                              .arg(asked, name, QLatin1String(property->signature),
                                   given.isEmpty() ? QStringLiteral("?") : given));
        return handOn(message, connection);
    }

    bool handOn(const QDBusMessage &call, const QDBusConnection &connection)
    {
        if (bridge->handleMessage(call, connection))
            return true;
        connection.send(call.createErrorReply(UnknownMethod,
                                              QStringLiteral("%1.%2 is not answered by Qt's bridge")
                                                  .arg(call.interface(), call.member())));
        return true;
    }

    QPointer<QDBusVirtualObject> bridge;
};

void sayCannotGuard(const char *why)
{
    std::fprintf(stderr,
                 "torres-de-telvo: cannot stand in front of Qt's accessibility bridge (%s); "
                 "calls from the accessibility bus reach it unchecked\n",
                 why);
}

// Puts the guard at the bridge's place on its connection, once the bridge
// has taken it: the bridge connects to the bus after it turns accessibility
// on, so it is looked for again for a while.
void standInFront(int attempts)
{
    QDBusConnection bus(ConnectionName);
    QObject *registered = bus.isConnected() ? bus.objectRegisteredAt(ObjectsPath) : nullptr;
    if (!registered) {
        if (attempts > 0)
            QTimer::singleShot(100, QCoreApplication::instance(),
                               [attempts] { standInFront(attempts - 1); });
        else
            sayCannotGuard("no object at /org/a11y/atspi/accessible on the \"a11y\" connection");
        return;
    }
    auto *bridge = qobject_cast<QDBusVirtualObject *>(registered);
    if (!bridge) {
        sayCannotGuard("the object at /org/a11y/atspi/accessible on the \"a11y\" connection is "
                       "no QDBusVirtualObject");
        return;
    }
    if (dynamic_cast<BridgeGuard *>(bridge))
        return;
    // Qt's bridge (6.4, and still so in later releases) asks the registry for
    // the events that listeners want when it starts, and only then subscribes
    // to the registry's signal of new listeners: a listener registered in
    // between, as when a screen reader starts with the program or turns
    // accessibility on, is never sent its events. Now that the subscription
    // stands, the bridge is made to ask once more (its own slot for that
    // signal), and the registry's answer holds every listener.
    if (!filterStandsInFront(bus.internalPointer()))
        std::fprintf(stderr,
                     "torres-de-telvo: calls of any size from the accessibility bus are "
                     "read into Qt types before the guard refuses them\n");
    // The bridge's own asking on each new listener blocks the window for as
    // long as the registry's answer takes (listenerwatch.h), so the guard
    // hears of new listeners in its place first.
    if (!watchListenersFor(bridge, bus))
        sayCannotGuard("the registry's signals of new listeners could not be taken from the "
                       "bridge");
    QMetaObject::invokeMethod(bridge, "eventListenerRegistered", Qt::DirectConnection,
                              Q_ARG(QString, QString()), Q_ARG(QString, QString()));
    auto *guard = new BridgeGuard(bridge);
    bus.unregisterObject(ObjectsPath);
    if (!bus.registerVirtualObject(ObjectsPath, guard, QDBusConnection::SubPath)) {
        bus.registerVirtualObject(ObjectsPath, bridge, QDBusConnection::SubPath);
        delete guard;
        sayCannotGuard("its place on the \"a11y\" connection could not be taken");
    }
}

// How long the guard looks for the bridge: 10 s, in tenths of a second.
constexpr int LookingForTheBridge = 100;

class ActivationWatch : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        // The bridge turns accessibility on first and then takes its place
        // on the bus.
        if (active && QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { standInFront(LookingForTheBridge); },
                Qt::QueuedConnection);
    }
};

QList<AtSpiMember> members(const Declared *first, const Declared *last)
{
    QList<AtSpiMember> list;
    for (const Declared *it = first; it != last; ++it)
        list.append({QLatin1String(it->interface), QLatin1String(it->name),
                     QLatin1String(it->signature), it->writable});
    return list;
}

} // namespace

QList<AtSpiMember> atSpiMethods()
{
    return members(std::begin(Methods), std::end(Methods));
}
QList<AtSpiMember> atSpiProperties()
{
    return members(std::begin(PropertyTable), std::end(PropertyTable));
}

void guardAccessibilityBus()
{
    // Kept to the end of the process: Qt's list of observers outlives every
    // object the program destroys.
    static auto *const watch = new ActivationWatch;
    QAccessible::installActivationObserver(watch);
    if (QAccessible::isActive() && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { standInFront(LookingForTheBridge); },
            Qt::QueuedConnection);
}
