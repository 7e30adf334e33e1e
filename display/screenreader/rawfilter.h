#pragma once

// On the Linux accessibility bus, Qt D-Bus reads every argument of a call
// into Qt types in its own libdbus filter, before the guard (busguard.h) can
// look at it: a call of 64 MB cost the program ten times that, to be refused.
// The program's own filter stands in front of Qt's on each of its D-Bus
// connections and refuses, with the standard InvalidArgs error, a call to
// the accessible objects whose arguments weigh more than
// heaviestCallToTheObjects, having read no more of it than that; every other
// message goes on to Qt as before.

// The most a call to the accessible objects may weigh: the bytes of its
// strings and 16 for each argument and element. The longest text a client may
// set (longestTextFromTheBus, 32,768 characters of at most 3 bytes each in
// UTF-8, or 4 for two) weighs 131,088 at most; twice that.
inline constexpr long heaviestCallToTheObjects = 262144;

// Whether the filter stands in front of Qt's on the libdbus connection
// `connection` (QDBusConnection::internalPointer()): not where Qt D-Bus loads
// libdbus at run time instead of being linked to it.
bool filterStandsInFront(void *connection);
