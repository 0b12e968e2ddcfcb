#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <functional>

class QDBusError;
class QObject;

// What every caller of a session-bus service here needs: an asynchronous
// call whose answer comes back on the main thread, and the few names and
// checks the freedesktop interfaces share.
namespace DBusCalls {

// "org.freedesktop.DBus.Properties"
const QString &propertiesInterface();

// Sends `call` and hands its reply message (or error message) to `handle`
// on `context`'s thread. The pending call belongs to `context`: when
// `context` goes first, `handle` is never called. `context` may be null: the
// call then lives until its answer. `timeoutMs` -1: the bus's default.
void whenAnswered(const QDBusConnection &bus, const QDBusMessage &call, QObject *context,
                  std::function<void(const QDBusMessage &reply)> handle, int timeoutMs = -1);

// `value` itself, or what it holds when it is a D-Bus variant (one level).
QVariant unwrapped(const QVariant &value);

// `value` as plain Qt values, at every depth: a D-Bus variant is what it
// holds, an object path its text, a dictionary (any key and value types) a
// QVariantMap, an array of any element type a QVariantList.
QVariant plainValue(const QVariant &value);

// The error a call gets when nobody holds (or can start) the service.
bool isMissingService(const QDBusError &error);

} // namespace DBusCalls
