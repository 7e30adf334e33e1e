#pragma once

class QDBusConnection;
class QObject;
class QString;

// Takes from Qt's AT-SPI bridge (`bridge`, the object it registered on `bus`)
// the registry's signals of new and gone event listeners, on which the bridge
// asks the registry for every listener, blocking the window until the answer
// comes, however long the names in it are. Instead, each new listener's event
// is read from the signal itself, and the bridge is made to ask only when it
// names a kind of event it was not made to ask for before: once for each of
// the 52 kinds it sends, a burst of them in one question. A gone listener
// asks nothing, as the bridge never stops sending an event it was asked for.
// Whether it took over.
bool watchListenersFor(QObject *bridge, const QDBusConnection &bus);

// The kind of event the bridge sends for a listener of `event` (AT-SPI's
// "object:state-changed:focused" or "Object:StateChanged:Focused" alike), as
// a short key; empty for an event it sends nothing for. Reads at most the
// first 64 characters.
QString eventKind(const QString &event);
