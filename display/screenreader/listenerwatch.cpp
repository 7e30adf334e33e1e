/*
 * Hears from the registry on the bus that a listener has come, boils the event it names down to a
 * short key, and has the bridge ask again only when that key is new. watchListenersFor puts a
 * ListenerWatch under the bridge first and then takes the registry's signals off the bridge
 * itself. From then on each signal goes through registered to eventKind, an unseen key joins a set
 * that is never emptied, and a short timer calls the bridge's own slot.
 */
#include "screenreader/listenerwatch.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

namespace {

const QString Registry = QStringLiteral("org.a11y.atspi.Registry");
const QString RegistryPath = QStringLiteral("/org/a11y/atspi/registry");

// The events Qt's bridge tells apart (its AtSpiAdaptor::setBitFlag), in its
// order, lowercase and without dashes: what follows "object:" or "window:".
constexpr const char *ObjectEvents[] = {"activedescendantchanged",
                                        "announcement",
                                        "attributeschanged",
                                        "boundschanged",
                                        "childrenchanged",
                                        "columndeleted",
                                        "columninserted",
                                        "columnreordered",
                                        "linkselected",
                                        "modelchanged",
                                        "propertychange",
                                        "rowdeleted",
                                        "rowinserted",
                                        "rowreordered",
                                        "selectionchanged",
                                        "statechanged",
                                        "textattributeschanged",
                                        "textboundschanged",
                                        "textcaretmoved",
                                        "textchanged",
                                        "textselectionchanged",
                                        "valuechanged",
                                        "visibledatachanged"};
// Compared whole with what follows "propertychange:", where the other two lists are matched by
// their start.
constexpr const char *PropertyChanges[] = {
    "accessibledescription", "accessiblename",         "accessibleparent",  "accessiblerole",
    "tablecaption",          "tablecolumndescription", "tablecolumnheader", "tablerowdescription",
    "tablerowheader",        "tablesummary",           "accessiblevalue"};
constexpr const char *WindowEvents[] = {"activate", "close",    "create",  "deactivate", "lower",
                                        "maximize", "minimize", "move",    "raise",      "reparent",
                                        "resize",   "restore",  "restyle", "shade",      "unshade"};

// No name in either list passed here is the start of another, so their order does not change the
// answer. Whatever follows the name, such as ":focused", is ignored.
template <typename Names>
QString firstStart(const QString &text, const Names &names)
{
    for (const char *name : names)
        if (text.startsWith(QLatin1String(name)))
            return QLatin1String(name);
    return {};
}

// A child of the bridge, so it is deleted along with it, and watchListenersFor can find it there
// instead of adding a second.
class ListenerWatch : public QObject
{
    Q_OBJECT
public:
    explicit ListenerWatch(QObject *watched)
        : QObject(watched)
        , bridge(watched)
    {
        // New kinds that come within a tenth of a second of one another are
        // asked for at once.
        asking.setSingleShot(true);
        asking.setInterval(100);
        connect(&asking, &QTimer::timeout, this, [this] {
            if (bridge)
                QMetaObject::invokeMethod(bridge, "eventListenerRegistered", Qt::DirectConnection,
                                          Q_ARG(QString, QString()), Q_ARG(QString, QString()));
        });
    }

public slots:
    // Connected through SLOT by its written signature, so a change of name or parameters has to be
    // made in watchListenersFor too, where the compiler does not check it.
    void registered(const QString &, const QString &event)
    {
        const QString kind = eventKind(event);
        if (kind.isEmpty() || asked.contains(kind))
            return;
        asked.insert(kind);
        // A running timer is not restarted, so a steady stream of new kinds cannot put the
        // question off: kinds at 0, 40 and 90 ms are all covered at about 100 ms.
        if (!asking.isActive())
            asking.start();
    }

private:
    QPointer<QObject> bridge;
    QSet<QString> asked;
    QTimer asking;
};

} // namespace

// For example, "object:property-change:accessible-name" gives
// "object:propertychange:accessiblename", while "object:state-changed:focused" gives just
// "object:statechanged".
QString eventKind(const QString &event)
{
    if (event.isEmpty())
        return {};
    // As the bridge reads it: the first letter, then what follows the
    // seventh character, "object:" and "window:" being seven long.
    const QChar first = event.at(0).toLower();
    if (first == u'f')
        return QStringLiteral("focus");
    if (first != u'o' && first != u'w')
        return {};
    const QString major = first == u'o' ? QStringLiteral("object:") : QStringLiteral("window:");
    // With at most one character after the colon, "object:" and "object:s" alike give the bare
    // "object:", a kind of its own.
    if (event.size() <= 8)
        return major;
    const QString rest = event.mid(7, 64).remove(u'-').toLower();
    if (first == u'w') {
        const QString name = firstStart(rest, WindowEvents);
        return name.isEmpty() ? QString() : major + name;
    }
    const QString name = firstStart(rest, ObjectEvents);
    if (name != QLatin1String("propertychange"))
        return name.isEmpty() ? QString() : major + name;
    // The 1 skips the colon. With nothing after the name, or a property not in the list, no entry
    // matches and the key stays "object:propertychange".
    const QString which = rest.mid(name.size() + 1);
    for (const char *property : PropertyChanges)
        if (which == QLatin1String(property))
            return major + name + u':' + which;
    return major + name;
}

bool watchListenersFor(QObject *bridge, const QDBusConnection &bus)
{
    QDBusConnection connection = bus;
    if (bridge->findChild<ListenerWatch *>(QString(), Qt::FindDirectChildrenOnly))
        return true;
    auto *watch = new ListenerWatch(bridge);
    // Connected before the bridge is disconnected, so no listener goes unheard in between, and a
    // failure here leaves the bridge with its own connections.
    if (!connection.connect(Registry, RegistryPath, Registry,
                            QStringLiteral("EventListenerRegistered"), watch,
                            SLOT(registered(QString, QString)))) {
        delete watch;
        return false;
    }
    // Each result is stored before the two are combined, so a failure of the first disconnect does
    // not skip the second.
    const bool registered = connection.disconnect(Registry, RegistryPath, Registry,
                                                  QStringLiteral("EventListenerRegistered"), bridge,
                                                  SLOT(eventListenerRegistered(QString, QString)));
    const bool deregistered = connection.disconnect(
        Registry, RegistryPath, Registry, QStringLiteral("EventListenerDeregistered"), bridge,
        SLOT(eventListenerDeregistered(QString, QString)));
    return registered && deregistered;
}

#include "listenerwatch.moc"
