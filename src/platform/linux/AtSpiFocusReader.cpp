/*
 * Finds the focused object of one process by asking questions over the accessibility bus, one
 * blocking call at a time. The reader gets the shared connection, matches the process id against
 * the registry's children, then walks that application's tree with a stack. Each question goes
 * through one search object, which holds the deadline, the stop flag and a record of questions
 * left unanswered. That record decides at the end between "no focus" and "unreadable", so a walk
 * with gaps never claims that nothing is focused.
 */
#include "platform/linux/AtSpiFocusReader.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>

#include <mutex>

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

// AT-SPI state bits.
constexpr int stateEditable = 7;
constexpr int stateEnabled = 8;
constexpr int stateFocused = 12;
constexpr int stateSensitive = 24;
constexpr int stateShowing = 25;
constexpr int stateVisible = 30;
// Objects visited before giving up on a huge tree.
constexpr int maximumVisitedObjects = 4000;

// An object is addressed by both parts: the bus name of the program that owns it and its path
// there, which is unique only within that program.
struct ObjectRef {
    QString service;
    QString path;
};

// A time budget that starts running when it is made. QElapsedTimer is monotonic where the system
// offers it, so a change of the wall clock does not stretch or cut a search.
class Deadline {
public:
    explicit Deadline(double seconds) : m_budget(qint64(seconds * 1000)) { m_timer.start(); }
    // Clamped at zero, because a negative timeout would mean the default one to QtDBus.
    int remaining() const { return int(std::max<qint64>(0, m_budget - m_timer.elapsed())); }
    bool expired() const { return remaining() <= 0; }

private:
    QElapsedTimer m_timer;
    qint64 m_budget;
};

// The lock is held through the blocking address lookup, so a second thread arriving meanwhile
// waits and then finds the connection already cached.
std::optional<QDBusConnection> accessibilityBus(const Deadline &deadline)
{
    // One connection for every search, whichever thread runs it.
    static std::mutex mutex;
    static std::optional<QDBusConnection> cached;
    const std::lock_guard lock(mutex);
    if (cached && cached->isConnected())
        return cached;
    // The accessibility bus is separate from the session bus; its address has to be asked for on
    // the session bus first.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, std::max(deadline.remaining(), 1));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QString address = reply.arguments().first().toString();
    if (address.isEmpty())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("tarrowin-accessibility"));
    if (!bus.isConnected())
        return std::nullopt;
    cached = bus;
    return cached;
}

// One search: its bus, bounds and whether any question went unanswered.
struct Search {
    QDBusConnection &bus;
    const FocusSearchBounds &bounds;
    const std::atomic<bool> &stop;
    Deadline deadline;
    // Once set it stays set for the rest of the search.
    bool unanswered = false;

    bool isOver() const { return deadline.expired() || stop.load(); }

    std::optional<QDBusMessage> call(const ObjectRef &object, const QString &interface, const QString &method,
                                     const QVariantList &arguments = {})
    {
        // A question that was never sent counts as unanswered too, so running out of time or being
        // stopped cannot look like a complete walk.
        if (isOver()) {
            unanswered = true;
            return std::nullopt;
        }
        QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
        message.setArguments(arguments);
        // The shorter of the two limits applies: with 250 ms per message and 100 ms of the search
        // left, the call waits 100 ms. The floor of 1 covers time running out since the check
        // above.
        const int timeout = std::max(1, std::min(int(bounds.messageSeconds * 1000), deadline.remaining()));
        const QDBusMessage reply = bus.call(message, QDBus::Block, timeout);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // No answer in time is an unknown; an error answer (an object
            // gone meanwhile, an interface it lacks) is an answer.
            const QDBusError::ErrorType error = QDBusError(reply).type();
            if (error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut)
                unanswered = true;
            return std::nullopt;
        }
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return reply;
    }
};

// Reads one (service, path) structure and moves the argument's read position past it, which is
// what lets the loop in `children` reach its end.
ObjectRef readReference(const QDBusArgument &argument)
{
    ObjectRef ref;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> ref.service >> path;
    argument.endStructure();
    ref.path = path.path();
    return ref;
}

// An empty list stands both for an object without children and for a failed call; only
// `search.unanswered` tells a timeout apart.
QList<ObjectRef> children(Search &search, const ObjectRef &object)
{
    QList<ObjectRef> result;
    const std::optional<QDBusMessage> reply = search.call(object, accessibleInterface, QStringLiteral("GetChildren"));
    if (!reply)
        return result;
    const QDBusArgument argument = reply->arguments().first().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd())
        result.append(readReference(argument));
    argument.endArray();
    return result;
}

std::optional<quint64> states(Search &search, const ObjectRef &object)
{
    const std::optional<QDBusMessage> reply = search.call(object, accessibleInterface, QStringLiteral("GetState"));
    if (!reply)
        return std::nullopt;
    const QList<uint> words = qdbus_cast<QList<uint>>(reply->arguments().first());
    // The state set arrives as 32-bit words, lowest first: state 12 is bit 12 of the first word,
    // state 33 would be bit 1 of the second. Words past the second are ignored, and a short answer
    // leaves the missing bits at zero.
    quint64 bits = 0;
    for (int i = 0; i < words.size() && i < 2; ++i)
        bits |= quint64(words.at(i)) << (32 * i);
    return bits;
}

bool has(quint64 bits, int state)
{
    // The shift is done in 64 bits, since states of 32 and up would overflow an int.
    return bits & (quint64(1) << state);
}

// Takes the state bits the caller already has and asks only for role and interfaces. An error
// answer to either leaves that field at its default, while a timeout also marks the search as
// unanswered.
AccessibleElementInfo describe(Search &search, const ObjectRef &object, quint64 bits)
{
    AccessibleElementInfo info;
    // Toolkits differ in which of the two they set: GTK 4 only SENSITIVE,
    // LibreOffice's text only ENABLED, Qt and GTK 3 both; a disabled
    // element has neither.
    info.isEnabled = has(bits, stateEnabled) || has(bits, stateSensitive);
    info.isEditable = has(bits, stateEditable);
    if (const auto role = search.call(object, accessibleInterface, QStringLiteral("GetRoleName")))
        info.role = role->arguments().first().toString();
    if (const auto interfaces = search.call(object, accessibleInterface, QStringLiteral("GetInterfaces")))
        info.hasEditableText = qdbus_cast<QStringList>(interfaces->arguments().first())
                                   .contains(QStringLiteral("org.a11y.atspi.EditableText"));
    return info;
}

std::optional<ObjectRef> parentOf(Search &search, const ObjectRef &object)
{
    const auto reply = search.call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                   {accessibleInterface, QStringLiteral("Parent")});
    if (!reply)
        return std::nullopt;
    // A property comes wrapped in a variant, and the structure inside it stays an undecoded
    // QDBusArgument until it is read.
    const QVariant value = reply->arguments().first().value<QDBusVariant>().variant();
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    ObjectRef parent = readReference(value.value<QDBusArgument>());
    // AT-SPI expresses "no parent" as a reference to the null path rather than as an error.
    if (parent.service.isEmpty() || parent.path == QLatin1String("/org/a11y/atspi/null"))
        return std::nullopt;
    return parent;
}

// The bus daemon answers this, not the application, so a hung application can still be matched to
// its process.
std::optional<qint64> processIdOf(Search &search, const QString &service)
{
    const auto reply = search.call({QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                                   QStringLiteral("org.freedesktop.DBus"),
                                   QStringLiteral("GetConnectionUnixProcessID"), {service});
    if (!reply)
        return std::nullopt;
    return reply->arguments().first().toLongLong();
}

// The result for a search that found nothing to report. "No focus" needs every question answered
// and neither the deadline nor the stop flag reached by now.
FocusSearchResult unknownUnless(const Search &search)
{
    FocusSearchResult result;
    result.outcome = search.unanswered || search.isOver() ? FocusSearchResult::Outcome::unreadable
                                                          : FocusSearchResult::Outcome::noFocus;
    return result;
}

} // namespace

FocusSearchResult AtSpiFocusReader::read(qint64 processId, const FocusSearchBounds &bounds,
                                         const std::atomic<bool> &stop)
{
    // Reaching the accessibility bus (once; it may have to be started) has
    // its own second; the questions share the search's time. Without the
    // bus nothing can be known of any application.
    std::optional<QDBusConnection> connection = accessibilityBus(Deadline(1.0));
    if (!connection)
        return {};
    Search search{*connection, bounds, stop, Deadline(bounds.searchSeconds)};
    const ObjectRef registry{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    std::optional<ObjectRef> application;
    for (const ObjectRef &candidate : children(search, registry)) {
        // A candidate whose process id could not be had compares unequal to every number and is
        // passed over.
        if (processIdOf(search, candidate.service) == processId) {
            application = candidate;
            break;
        }
    }
    // An application that is not on the bus cannot tell where its focus
    // is: unknown, not "no focus".
    if (!application) {
        FocusSearchResult result;
        result.outcome = FocusSearchResult::Outcome::unreadable;
        return result;
    }

    // Depth first through showing objects, in the children's order. An
    // object that is visible but not showing (a closed menu's items; every
    // widget below a GTK 4 window, which sets SHOWING on windows only) is
    // looked into once nothing showing is left.
    QList<ObjectRef> pending = {*application};
    // Objects here have had their own state checked already; only their children are still to be
    // looked at.
    QList<ObjectRef> visibleOnly;
    const auto pushChildren = [&](const ObjectRef &object) {
        const QList<ObjectRef> next = children(search, object);
        // Pushed in reverse because the walk takes from the end: children A, B, C go on as C, B,
        // A, and A comes off first with its whole subtree before B.
        for (auto it = next.crbegin(); it != next.crend(); ++it) {
            // Children owned by another bus connection are left out, which keeps the walk within
            // the matched application.
            if (it->service == object.service)
                pending.append(*it);
        }
    };
    int visited = 0;
    while (!search.isOver()) {
        if (pending.isEmpty()) {
            if (visibleOnly.isEmpty())
                break;
            // One object at a time, oldest first. Whatever showing objects turn up below it are
            // walked before the next one is opened.
            pushChildren(visibleOnly.takeFirst());
            continue;
        }
        // Reaching the limit leaves part of the tree unseen, so it is recorded like an unanswered
        // question and ends as "unreadable".
        if (visited == maximumVisitedObjects) {
            search.unanswered = true;
            break;
        }
        const ObjectRef object = pending.takeLast();
        ++visited;
        const bool isRoot = object.path == application->path;
        // The application object is not asked for its state. Zero bits keep it from counting as
        // focused, and the check for showing objects below exempts it, so its children are always
        // looked into.
        const std::optional<quint64> bits = isRoot ? std::optional<quint64>(0) : states(search, object);
        // An object that vanished during the walk is skipped; if it timed out instead, the search
        // is already marked.
        if (!bits)
            continue;
        if (has(*bits, stateFocused)) {
            FocusSearchResult result;
            FocusedAccessible focused;
            focused.element = describe(search, object, *bits);
            // The parent is optional: without one, or when it answers with an error, the element
            // is still reported alone.
            if (const std::optional<ObjectRef> parent = parentOf(search, object)) {
                if (const std::optional<quint64> parentBits = states(search, *parent))
                    focused.parent = describe(search, *parent, *parentBits);
            }
            // A focused element whose description went unanswered is unknown.
            if (search.unanswered)
                return unknownUnless(search);
            result.outcome = FocusSearchResult::Outcome::found;
            result.focused = focused;
            return result;
        }
        if (!isRoot && !has(*bits, stateShowing)) {
            if (has(*bits, stateVisible))
                visibleOnly.append(object);
            continue;
        }
        pushChildren(object);
    }
    return unknownUnless(search);
}
