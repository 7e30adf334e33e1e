#include "screenreader/rawfilter.h"

#include <dbus/dbus.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <new>

// Qt D-Bus adds its filter to each connection it opens with libdbus's
// dbus_connection_add_filter, and libdbus runs a connection's filters in the
// order they were added, Qt's first: nothing the program adds later sees a
// call before Qt has read it. The program defines dbus_connection_add_filter
// itself, which the dynamic linker then gives to Qt D-Bus (linked to libdbus,
// as Debian builds it) in place of libdbus's: each filter added is wrapped
// so that the weight of a call is looked at first, and libdbus's own function
// adds the wrapper. dbus_connection_remove_filter is defined alike, so that a
// filter is removed by the function and data it was added with.

namespace {

struct Wrapped
{
    DBusHandleMessageFunction function;
    void *data;
    DBusFreeFunction freeData;
    DBusConnection *connection;
    Wrapped *next;
};

// The filters wrapped, to be found again when one is removed.
std::mutex wrappedLock;
Wrapped *wrappedFilters = nullptr;

template <typename Function>
Function libdbus(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Takes the weight of the arguments from `iter` on from `budget`; false once
// the budget is spent, having read no further.
bool withinBudget(DBusMessageIter *iter, long &budget, int depth)
{
    if (depth > 64)
        return false;
    for (int type = dbus_message_iter_get_arg_type(iter); type != DBUS_TYPE_INVALID;
         dbus_message_iter_next(iter), type = dbus_message_iter_get_arg_type(iter)) {
        budget -= 16;
        if (budget < 0)
            return false;
        if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH
            || type == DBUS_TYPE_SIGNATURE) {
            const char *text = nullptr;
            dbus_message_iter_get_basic(iter, &text);
            budget -= static_cast<long>(strnlen(text, static_cast<size_t>(budget) + 1));
        } else if (type == DBUS_TYPE_ARRAY
                   && dbus_type_is_fixed(dbus_message_iter_get_element_type(iter))
                   // (which libdbus does not count for file descriptors)
                   && dbus_message_iter_get_element_type(iter) != DBUS_TYPE_UNIX_FD) {
            DBusMessageIter elements;
            dbus_message_iter_recurse(iter, &elements);
            const void *values = nullptr;
            int count = 0;
            dbus_message_iter_get_fixed_array(&elements, &values, &count);
            budget -= 16L * count;
        } else if (dbus_type_is_container(type)) {
            DBusMessageIter inner;
            dbus_message_iter_recurse(iter, &inner);
            if (!withinBudget(&inner, budget, depth + 1))
                return false;
        }
        if (budget < 0)
            return false;
    }
    return true;
}

bool tooHeavy(DBusMessage *message)
{
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return false;
    const char *path = dbus_message_get_path(message);
    constexpr const char objects[] = "/org/a11y/atspi/accessible";
    if (!path || std::strncmp(path, objects, sizeof objects - 1) != 0)
        return false;
    DBusMessageIter iter;
    if (!dbus_message_iter_init(message, &iter))
        return false;
    long budget = heaviestCallToTheObjects;
    return !withinBudget(&iter, budget, 0);
}

DBusHandlerResult inFront(DBusConnection *connection, DBusMessage *message, void *data)
{
    const auto *wrapped = static_cast<const Wrapped *>(data);
    if (!tooHeavy(message))
        return wrapped->function(connection, message, wrapped->data);
    if (!dbus_message_get_no_reply(message)) {
        DBusMessage *error = dbus_message_new_error_printf(
            message, DBUS_ERROR_INVALID_ARGS,
            "a call to the accessible objects weighs at most %ld bytes of arguments",
            heaviestCallToTheObjects);
        if (error) {
            dbus_connection_send(connection, error, nullptr);
            dbus_message_unref(error);
        }
    }
    return DBUS_HANDLER_RESULT_HANDLED;
}

void freeWrapped(void *data)
{
    auto *wrapped = static_cast<Wrapped *>(data);
    {
        const std::lock_guard<std::mutex> locked(wrappedLock);
        for (Wrapped **at = &wrappedFilters; *at; at = &(*at)->next)
            if (*at == wrapped) {
                *at = wrapped->next;
                break;
            }
    }
    if (wrapped->freeData)
        wrapped->freeData(wrapped->data);
    delete wrapped;
}

} // namespace

bool filterStandsInFront(void *connection)
{
    const std::lock_guard<std::mutex> locked(wrappedLock);
    for (const Wrapped *at = wrappedFilters; at; at = at->next)
        if (at->connection == connection)
            return true;
    return false;
}

extern "C" {

dbus_bool_t dbus_connection_add_filter(DBusConnection *connection,
                                       DBusHandleMessageFunction function, void *data,
                                       DBusFreeFunction freeData)
{
    static const auto add =
        libdbus<decltype(&dbus_connection_add_filter)>("dbus_connection_add_filter");
    if (!add)
        return false;
    auto *wrapped = new (std::nothrow) Wrapped{function, data, freeData, connection, nullptr};
    if (!wrapped)
        return false;
    {
        const std::lock_guard<std::mutex> locked(wrappedLock);
        wrapped->next = wrappedFilters;
        wrappedFilters = wrapped;
    }
    if (add(connection, inFront, wrapped, freeWrapped))
        return true;
    // Not added: nothing of the caller's is freed.
    wrapped->freeData = nullptr;
    freeWrapped(wrapped);
    return false;
}

void dbus_connection_remove_filter(DBusConnection *connection, DBusHandleMessageFunction function,
                                   void *data)
{
    static const auto remove =
        libdbus<decltype(&dbus_connection_remove_filter)>("dbus_connection_remove_filter");
    if (!remove)
        return;
    Wrapped *found = nullptr;
    {
        const std::lock_guard<std::mutex> locked(wrappedLock);
        for (Wrapped *at = wrappedFilters; at && !found; at = at->next)
            if (at->connection == connection && at->function == function && at->data == data)
                found = at;
    }
    if (found)
        remove(connection, inFront, found);
    else
        remove(connection, function, data);
}
}
