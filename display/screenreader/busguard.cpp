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
#include <utility>

namespace {

// Where Qt's bridge keeps the accessible objects, and the name of its
// connection to the accessibility bus.
const QString ObjectsPath = QStringLiteral("/org/a11y/atspi/accessible");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString ConnectionName = QStringLiteral("a11y");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString Introspectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString AtSpi = QStringLiteral("org.a11y.atspi.");

// The standard D-Bus errors the guard answers with.
const QString UnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString UnknownInterface = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");
const QString UnknownObject = QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
const QString UnknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString InvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString PropertyReadOnly = QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly");
const QString NotSupported = QStringLiteral("org.freedesktop.DBus.Error.NotSupported");

// What a row of the table declares: a method, or a property that clients
// may only read or also set.
enum class Kind { Method, ReadOnly, ReadWrite };

// One row of AT-SPI's declarations. The signature is a method's arguments
// in, or a property's type. Bounds says, one letter for each argument of a
// method, what the guard keeps it to before the bridge sees it (an empty
// string: nothing, the call goes on as it came):
//   .      left as it is
//   o      an offset in the text: kept between 0 and the text's length
//   p      an offset where the clipboard's text is pasted: kept as o, and the
//          clipboard's text is bounded as one set through the bus
//   r R    the start and end of a range (an end of -1 stands for the text's
//          end): kept to the text, the end not before the start
//   x X    the start and end of a range whose characters' places are asked:
//          cut to the text with one offset on either side
//   T      a text that takes the place of the whole text
//   t l    a text put in, and its length, which the text is cut to
// A text that a call would leave in the box is refused (InvalidArgs) when
// one of its characters carries more than mostMarksInARow combining marks
// or the box would hold more than longestTextFromTheBus characters.
struct Declaration
{
    const char *interface; // without "org.a11y.atspi."
    const char *member;
    Kind kind;
    const char *signature;
    const char *bounds;
};

constexpr Kind Method = Kind::Method;
constexpr Kind ReadOnly = Kind::ReadOnly;
constexpr Kind ReadWrite = Kind::ReadWrite;

// What AT-SPI declares for the interfaces Qt's bridge serves, copied from
// at-spi2-core 2.46's introspection (its xml/<Interface>.xml, which Debian
// 12's libatk-bridge2.0-0 carries compiled in); test_accessibility
// (guardHoldsAtSpisOwnTable) compares it with the copy installed on the
// machine.
constexpr Declaration AtSpiTable[] = {
    {"Accessible", "GetChildAtIndex", Method, "i", ""},
    {"Accessible", "GetChildren", Method, "", ""},
    {"Accessible", "GetIndexInParent", Method, "", ""},
    {"Accessible", "GetRelationSet", Method, "", ""},
    {"Accessible", "GetRole", Method, "", ""},
    {"Accessible", "GetRoleName", Method, "", ""},
    {"Accessible", "GetLocalizedRoleName", Method, "", ""},
    {"Accessible", "GetState", Method, "", ""},
    {"Accessible", "GetAttributes", Method, "", ""},
    {"Accessible", "GetApplication", Method, "", ""},
    {"Accessible", "GetInterfaces", Method, "", ""},
    {"Accessible", "Name", ReadOnly, "s", ""},
    {"Accessible", "Description", ReadOnly, "s", ""},
    {"Accessible", "Parent", ReadOnly, "(so)", ""},
    {"Accessible", "ChildCount", ReadOnly, "i", ""},
    {"Accessible", "Locale", ReadOnly, "s", ""},
    {"Accessible", "AccessibleId", ReadOnly, "s", ""},
    {"Application", "GetLocale", Method, "u", ""},
    {"Application", "ToolkitName", ReadOnly, "s", ""},
    {"Application", "Version", ReadOnly, "s", ""},
    {"Application", "AtspiVersion", ReadOnly, "s", ""},
    {"Application", "Id", ReadWrite, "i", ""},
    {"Component", "Contains", Method, "iiu", ""},
    {"Component", "GetAccessibleAtPoint", Method, "iiu", ""},
    {"Component", "GetExtents", Method, "u", ""},
    {"Component", "GetPosition", Method, "u", ""},
    {"Component", "GetSize", Method, "", ""},
    {"Component", "GetLayer", Method, "", ""},
    {"Component", "GetMDIZOrder", Method, "", ""},
    {"Component", "GrabFocus", Method, "", ""},
    {"Component", "GetAlpha", Method, "", ""},
    {"Component", "SetExtents", Method, "iiiiu", ""},
    {"Component", "SetPosition", Method, "iiu", ""},
    {"Component", "SetSize", Method, "ii", ""},
    {"Component", "ScrollTo", Method, "u", ""},
    {"Component", "ScrollToPoint", Method, "uii", ""},
    {"Action", "GetDescription", Method, "i", ""},
    {"Action", "GetName", Method, "i", ""},
    {"Action", "GetLocalizedName", Method, "i", ""},
    {"Action", "GetKeyBinding", Method, "i", ""},
    {"Action", "GetActions", Method, "", ""},
    {"Action", "DoAction", Method, "i", ""},
    {"Action", "NActions", ReadOnly, "i", ""},
    {"Text", "GetStringAtOffset", Method, "iu", ""},
    {"Text", "GetText", Method, "ii", "rR"},
    {"Text", "SetCaretOffset", Method, "i", "o"},
    {"Text", "GetTextBeforeOffset", Method, "iu", ""},
    {"Text", "GetTextAtOffset", Method, "iu", ""},
    {"Text", "GetTextAfterOffset", Method, "iu", ""},
    {"Text", "GetCharacterAtOffset", Method, "i", ""},
    {"Text", "GetAttributeValue", Method, "is", ""},
    {"Text", "GetAttributes", Method, "i", ""},
    {"Text", "GetDefaultAttributes", Method, "", ""},
    {"Text", "GetCharacterExtents", Method, "iu", ""},
    {"Text", "GetOffsetAtPoint", Method, "iiu", ""},
    {"Text", "GetNSelections", Method, "", ""},
    {"Text", "GetSelection", Method, "i", ""},
    {"Text", "AddSelection", Method, "ii", "rR"},
    {"Text", "RemoveSelection", Method, "i", ""},
    {"Text", "SetSelection", Method, "iii", ".rR"},
    {"Text", "GetRangeExtents", Method, "iiu", "xX."},
    {"Text", "GetBoundedRanges", Method, "iiiiuuu", ""},
    {"Text", "GetAttributeRun", Method, "ib", ""},
    {"Text", "GetDefaultAttributeSet", Method, "", ""},
    {"Text", "ScrollSubstringTo", Method, "iiu", "rR."},
    {"Text", "ScrollSubstringToPoint", Method, "iiuii", "rR..."},
    {"Text", "CharacterCount", ReadOnly, "i", ""},
    {"Text", "CaretOffset", ReadOnly, "i", ""},
    {"EditableText", "SetTextContents", Method, "s", "T"},
    {"EditableText", "InsertText", Method, "isi", "otl"},
    {"EditableText", "CopyText", Method, "ii", "rR"},
    {"EditableText", "CutText", Method, "ii", "rR"},
    {"EditableText", "DeleteText", Method, "ii", "rR"},
    {"EditableText", "PasteText", Method, "i", "p"},
    // Value.Text, the value as words, which Orca 48 asks for and says
    // instead of the number and its share of the range: Qt's bridge has no
    // such property, and the guard answers it (answerValueText).
    {"Value", "MinimumValue", ReadOnly, "d", ""},
    {"Value", "MaximumValue", ReadOnly, "d", ""},
    {"Value", "MinimumIncrement", ReadOnly, "d", ""},
    {"Value", "CurrentValue", ReadWrite, "d", ""},
    {"Value", "Text", ReadOnly, "s", ""},
    {"Table", "GetAccessibleAt", Method, "ii", ""},
    {"Table", "GetIndexAt", Method, "ii", ""},
    {"Table", "GetRowAtIndex", Method, "i", ""},
    {"Table", "GetColumnAtIndex", Method, "i", ""},
    {"Table", "GetRowDescription", Method, "i", ""},
    {"Table", "GetColumnDescription", Method, "i", ""},
    {"Table", "GetRowExtentAt", Method, "ii", ""},
    {"Table", "GetColumnExtentAt", Method, "ii", ""},
    {"Table", "GetRowHeader", Method, "i", ""},
    {"Table", "GetColumnHeader", Method, "i", ""},
    {"Table", "GetSelectedRows", Method, "", ""},
    {"Table", "GetSelectedColumns", Method, "", ""},
    {"Table", "IsRowSelected", Method, "i", ""},
    {"Table", "IsColumnSelected", Method, "i", ""},
    {"Table", "IsSelected", Method, "ii", ""},
    {"Table", "AddRowSelection", Method, "i", ""},
    {"Table", "AddColumnSelection", Method, "i", ""},
    {"Table", "RemoveRowSelection", Method, "i", ""},
    {"Table", "RemoveColumnSelection", Method, "i", ""},
    {"Table", "GetRowColumnExtentsAtIndex", Method, "i", ""},
    {"Table", "NRows", ReadOnly, "i", ""},
    {"Table", "NColumns", ReadOnly, "i", ""},
    {"Table", "Caption", ReadOnly, "(so)", ""},
    {"Table", "Summary", ReadOnly, "(so)", ""},
    {"Table", "NSelectedRows", ReadOnly, "i", ""},
    {"Table", "NSelectedColumns", ReadOnly, "i", ""},
    {"Selection", "GetSelectedChild", Method, "i", ""},
    {"Selection", "SelectChild", Method, "i", ""},
    {"Selection", "DeselectSelectedChild", Method, "i", ""},
    {"Selection", "IsChildSelected", Method, "i", ""},
    {"Selection", "SelectAll", Method, "", ""},
    {"Selection", "ClearSelection", Method, "", ""},
    {"Selection", "DeselectChild", Method, "i", ""},
    {"Selection", "NSelectedChildren", ReadOnly, "i", ""},
};

// Which objects have an interface: one predicate for each, over the
// object's own Qt interfaces and role.
struct InterfaceOf
{
    const char *interface; // without "org.a11y.atspi."
    bool (*has)(QAccessibleInterface *object);
};

constexpr InterfaceOf Interfaces[] = {
    {"Accessible", [](QAccessibleInterface *) { return true; }},
    // A place on the screen: a widget, shown or not, or a part of one that
    // has a rectangle.
    {"Component",
     [](QAccessibleInterface *object) {
         return (object->object() && object->object()->isWidgetType()) || !object->rect().isEmpty();
     }},
    {"Application",
     [](QAccessibleInterface *object) { return object->role() == QAccessible::Application; }},
    // Qt's bridge also gives an object with a value the actions that step it.
    {"Action",
     [](QAccessibleInterface *object) {
         return object->actionInterface() != nullptr || object->valueInterface() != nullptr;
     }},
    {"Text", [](QAccessibleInterface *object) { return object->textInterface() != nullptr; }},
    {"EditableText",
     [](QAccessibleInterface *object) { return object->editableTextInterface() != nullptr; }},
    {"Value", [](QAccessibleInterface *object) { return object->valueInterface() != nullptr; }},
    {"Table", [](QAccessibleInterface *object) { return object->tableInterface() != nullptr; }},
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // QAccessibleSelectionInterface came with Qt 6.5.
    {"Selection",
     [](QAccessibleInterface *object) { return object->selectionInterface() != nullptr; }},
#endif
};

QString key(const QString &interface, const QString &name)
{
    return interface + u'.' + name;
}

// The row of the table that declares a member ("org.a11y.atspi.Text",
// "GetText"), or null.
const Declaration *declarationOf(const QString &interface, const QString &member)
{
    static const QHash<QString, const Declaration *> byName = [] {
        QHash<QString, const Declaration *> made;
        for (const Declaration &row : AtSpiTable)
            made.insert(key(AtSpi + QLatin1String(row.interface), QLatin1String(row.member)), &row);
        return made;
    }();
    return byName.value(key(interface, member));
}

QStringList propertiesOf(const QString &interface)
{
    QStringList names;
    for (const Declaration &row : AtSpiTable)
        if (row.kind != Kind::Method && AtSpi + QLatin1String(row.interface) == interface)
            names << QLatin1String(row.member);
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

// The AT-SPI interfaces an object has, as the predicates of Interfaces say.
QSet<QString> interfacesOf(QAccessibleInterface *object)
{
    QSet<QString> names;
    for (const InterfaceOf &rule : Interfaces)
        if (rule.has(object))
            names << AtSpi + QLatin1String(rule.interface);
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

// Why a text a client puts into a box may not go in, or the empty string.
QString whyTextRefused(const QString &given)
{
    if (longestRunOfMarks(given) > mostMarksInARow)
        return QStringLiteral("a character carries at most %1 combining marks set through "
                              "the bus (Unicode's stream-safe text format, UAX #15)")
            .arg(mostMarksInARow);
    if (longestGraphemeCluster(given) > longestClusterFromTheBus)
        return QStringLiteral("a character (grapheme cluster) has at most %1 UTF-16 code "
                              "units set through the bus")
            .arg(longestClusterFromTheBus);
    return {};
}

// Brings the arguments of a call within the text of the object, as the
// method's bounds in the table say; the empty string when the call may go
// on, else why not.
QString keepWithinText(const Declaration &method, QAccessibleInterface *object,
                       QVariantList &arguments)
{
    const QLatin1String bounds(method.bounds);
    if (bounds.isEmpty())
        return {};
    const int size = characterCount(object);
    const auto number = [&](qsizetype index) { return arguments[index].toInt(); };
    qsizetype added = 0;
    qsizetype removed = 0;
    QString given; // the text the call would put in
    bool puts = false;
    qsizetype start = 0; // the argument where the last range started
    qsizetype text = 0;  // the argument that holds the text put in
    for (qsizetype index = 0; index < bounds.size(); ++index) {
        switch (bounds[index].toLatin1()) {
        case 'o':
            arguments[index] = std::clamp(number(index), 0, size);
            break;
        case 'p': {
            arguments[index] = std::clamp(number(index), 0, size);
            const QClipboard *clipboard = QGuiApplication::clipboard();
            given = clipboard ? clipboard->text() : QString();
            added = given.size();
            puts = true;
            break;
        }
        case 'r':
        case 'x':
            start = index;
            break;
        case 'R': {
            const int first = std::clamp(number(start), 0, size);
            const int last = number(index) == -1 ? size : number(index);
            arguments[start] = first;
            arguments[index] = std::clamp(last, first, size);
            break;
        }
        case 'X': {
            // Qt's bridge (getRangeExtents, 6.4 and 6.8.2) asks for every
            // character from the start to the end, one by one; a range cut to
            // the text and one offset on either side gives the same answer.
            const TextSegment looked = rangeToLookAt({number(start), number(index)}, size);
            // Every offset after the text has the same empty place: a range
            // wholly after it is looked at from one offset past its end. Qt
            // counts up to the end inclusive, which never ends at 2^31 - 1.
            const int first = std::min(looked.start, size + 1);
            arguments[start] = first;
            arguments[index] =
                looked.end == -1 ? -1 : std::min(looked.end, std::max(size, first) + 1);
            break;
        }
        case 'T':
            given = arguments[index].toString();
            added = given.size();
            removed = size;
            puts = true;
            break;
        case 't':
            text = index;
            given = arguments[index].toString();
            puts = true;
            break;
        case 'l': {
            // Qt's bridge (InsertText's text.resize(length), 6.4 and 6.8.2)
            // makes the text as long as the length says, filling the rest
            // with whatever memory holds, and Qt pads the text with spaces up
            // to an offset past its end.
            QString cut = arguments[text].toString();
            const int length = std::clamp(
                number(index), 0, static_cast<int>(std::min<qsizetype>(cut.size(), INT_MAX)));
            cut.truncate(length);
            arguments[text] = cut;
            arguments[index] = length;
            added = length;
            break;
        }
        default:
            break;
        }
    }
    if (!puts)
        return {};
    if (const QString why = whyTextRefused(given); !why.isEmpty())
        return why;
    if (qsizetype(size) - removed + added > longestTextFromTheBus)
        return QStringLiteral("a text box holds at most %1 characters set through the bus")
            .arg(longestTextFromTheBus);
    return {};
}

// The properties whose Get the bridge refused, by object, interface and name,
// with its refusal (error name, message): it refuses them every time, as it
// has no code for them (Qt 6.4 has no Get of Accessible.Locale nor of
// AccessibleId, Qt 6.8.2 none of Locale, and says so on standard error each
// time it is asked), so each is asked of it once and then refused here. Few:
// the window's objects times their declared properties.
using Unanswered = QHash<QString, std::pair<QString, QString>>;

QString unansweredKey(const QString &path, const QString &interface, const QString &name)
{
    return path + QLatin1Char(' ') + interface + QLatin1Char('.') + name;
}

// GetAll: the answer of the object's own bridge to a Get of each property of
// the interface, asked in the program itself (Qt D-Bus hands a call to the
// connection's own name to the object registered there, this guard, at once,
// without the bus), so that nothing is waited for and nothing is left out;
// only a property the bridge does not answer is not in the map. An answer
// that cannot be had makes GetAll an error.
// (GetAll itself is not handed to Qt 6.4's bridge: it reads a property name
// that GetAll does not have, and crashes.)
QDBusMessage allProperties(const QDBusMessage &asked, const QDBusConnection &connection,
                           const QStringList &names, Unanswered &unanswered)
{
    const QString interface = asked.arguments().value(0).toString();
    QVariantMap all;
    for (const QString &name : names) {
        const QString key = unansweredKey(asked.path(), interface, name);
        if (unanswered.contains(key))
            continue;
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
                || reply.errorName() == NotSupported)) {
            unanswered.insert(key, {reply.errorName(), reply.errorMessage()});
            continue;
        }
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
        const Declaration *method = declarationOf(interface, member);
        if (!method || method->kind != Kind::Method)
            return refuse(UnknownMethod,
                          QStringLiteral("%1 has no method %2").arg(interface, member));
        if (signature != QLatin1String(method->signature))
            return refuse(InvalidArgs,
                          QStringLiteral("%1.%2 takes (%3), not (%4)")
                              .arg(interface, member, QLatin1String(method->signature), signature));
        if (interface == AtSpi + QLatin1String("Text")
            && member == QLatin1String("GetBoundedRanges"))
            // Qt's bridge (6.4, and 6.8.2 still) answers with a list of text
            // ranges whose type it never registers with Qt D-Bus
            // (qspi_struct_marshallers.cpp): the answer is never sent, Qt
            // says "QDBusMarshaller: type `QList<QSpiTextRange>' (...) is
            // not registered with D-BUS" on standard error, and the client
            // waits for its timeout. No release mends it yet, so the refusal
            // stands whatever the Qt version; the bus test's GetBoundedRanges
            // rows time out without it.
            return refuse(NotSupported,
                          QStringLiteral("Text.GetBoundedRanges is not answered "
                                         "here; ask for the text and its extents"));
        QVariantList arguments = message.arguments();
        if (const QString why = keepWithinText(*method, object, arguments); !why.isEmpty())
            return refuse(InvalidArgs, why);
        if (arguments == message.arguments())
            return handOn(message, connection);
        // A copy of the call with the arguments kept to the text; its
        // sender and serial stay those of the call, so the answer reaches
        // the client. QDBusMessage's copies share their data, and
        // setArguments does not detach (qdbusmessage.cpp, Qt 6.4 and 6.8.2
        // alike), so the call handed in changes with the copy; the copy is
        // what is handed on all the same. The bus test's InsertText and
        // GetRangeExtents rows fail when the uncut call reaches the bridge.
        QDBusMessage call = message;
        call.setArguments(arguments);
        return handOn(call, connection);
    }

private:
    // Value.Text, the value as words (declared by at-spi2-core 2.46's
    // introspection already; Orca 48 asks for it and says it instead of the
    // number and its share of the range): Qt's bridge has no such property,
    // so a bar's value text is given here, as the program writes it ("1.0").
    // True if it answered.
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
            // Never handed to Qt's bridge, which reads a second argument
            // that GetAll does not have and crashes (QTBUG-107897; still so
            // in Qt 6.8.2's AtSpiAdaptor::handleMessage).
            connection.send(allProperties(message, connection, propertiesOf(asked), unanswered));
            return true;
        }
        const QString name = arguments.value(1).toString();
        const Declaration *property = declarationOf(asked, name);
        if (!property || property->kind == Kind::Method)
            return refuse(UnknownProperty,
                          QStringLiteral("%1 has no property %2").arg(asked, name));
        if (member == QLatin1String("Get")) {
            const auto known = unanswered.constFind(unansweredKey(message.path(), asked, name));
            if (known != unanswered.cend())
                return refuse(known->first, known->second);
            return handOn(message, connection);
        }
        if (property->kind != Kind::ReadWrite)
            return refuse(PropertyReadOnly, QStringLiteral("%1.%2 is read-only").arg(asked, name));
        if (asked == AtSpi + QLatin1String("Application"))
            // Qt's bridge (SetId, 6.4 and 6.8.2) changes the application's id
            // and sends no answer; the id is the bridge's own.
            return refuse(PropertyReadOnly,
                          QStringLiteral("the application's Id is not set from the bus"));
        const QString given = signatureOf(arguments.value(2).value<QDBusVariant>().variant());
        if (given != QLatin1String(property->signature))
            // Qt's bridge (SetCurrentValue's toDouble, 6.4 and 6.8.2) turns
            // any value that is not a number into 0.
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
        const QString why = QStringLiteral("%1.%2 is not answered by Qt's bridge")
                                .arg(call.interface(), call.member());
        if (call.interface() == Properties && call.member() == QLatin1String("Get")) {
            const QVariantList arguments = call.arguments();
            unanswered.insert(unansweredKey(call.path(), arguments.value(0).toString(),
                                            arguments.value(1).toString()),
                              {UnknownMethod, why});
        }
        connection.send(call.createErrorReply(UnknownMethod, why));
        return true;
    }

    QPointer<QDBusVirtualObject> bridge;
    Unanswered unanswered;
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
    if (!filterStandsInFront(bus.internalPointer()))
        std::fprintf(stderr,
                     "torres-de-telvo: calls of any size from the accessibility bus are "
                     "read into Qt types before the guard refuses them\n");
    // The bridge's own asking on each new listener blocks the window for as
    // long as the registry's answer takes (listenerwatch.h), so the guard
    // hears of new listeners in its place first.
    if (!watchListenersFor(bridge, bus))
        std::fprintf(stderr,
                     "torres-de-telvo: the registry's signals of new listeners could not be taken "
                     "from Qt's accessibility bridge, which asks the registry in the window's "
                     "thread on each\n");
    // Qt's bridge (6.4, and 6.8.2 still: AtSpiAdaptor's constructor) asks
    // the registry for the events that listeners want, and only then
    // subscribes to the registry's signal of new listeners: a listener
    // registered in between, as when a screen reader starts with the
    // program or turns accessibility on, is never sent its events (seen
    // with a11y_bus.py --listener-race, which holds the program there under
    // gdb, when this call is left out). Now that the subscription stands,
    // the bridge is made to ask once more, through its own slot for that
    // signal, and the registry's answer holds every listener.
    if (!QMetaObject::invokeMethod(bridge, "eventListenerRegistered", Qt::DirectConnection,
                                   Q_ARG(QString, QString()), Q_ARG(QString, QString())))
        std::fprintf(stderr,
                     "torres-de-telvo: Qt's accessibility bridge has no slot "
                     "eventListenerRegistered(QString,QString) to ask the registry again; a "
                     "screen reader that registered while the bridge started may hear nothing\n");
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

// Looks for the bridge once the event loop runs: the bridge turns
// accessibility on first, and takes its place on the bus after.
void lookForTheBridge()
{
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { standInFront(LookingForTheBridge); },
            Qt::QueuedConnection);
}

class ActivationWatch : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            lookForTheBridge();
    }
};

} // namespace

QList<AtSpiMember> atSpiDeclarations()
{
    QList<AtSpiMember> list;
    for (const Declaration &row : AtSpiTable)
        list.append({QLatin1String(row.interface), QLatin1String(row.member),
                     row.kind == Kind::Method         ? QStringLiteral("method")
                         : row.kind == Kind::ReadOnly ? QStringLiteral("read")
                                                      : QStringLiteral("readwrite"),
                     QLatin1String(row.signature)});
    return list;
}

void guardAccessibilityBus()
{
    // Kept to the end of the process: Qt's list of observers outlives every
    // object the program destroys.
    static auto *const watch = new ActivationWatch;
    QAccessible::installActivationObserver(watch);
    if (QAccessible::isActive())
        lookForTheBridge();
}
