/*
 * Makes one running instance per user, configuration folder and display, by means of an abstract
 * Unix socket whose name only one process can bind. claim() decides the role: the primary holds
 * the listener, a secondary holds a connection to it. The secondary sends one request with
 * forwardOpen or forwardActivate and waits for "ok"; the primary, once serve() is called, reads
 * requests from the event loop and turns them into signals. A request is a verb and its fields,
 * each ended by a zero byte, with one more zero byte at the end.
 */
#include "platform/linux/InstanceSocket.h"

#include "platform/linux/DBusApplicationBus.h"

#include <QCryptographicHash>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Connections that may wait to be read at once; more are closed unread.
constexpr int connectionBound = 16;

// The zero byte left at the start of sun_path puts the name in Linux's abstract namespace: no file
// is made, and the name is free again once its socket is closed. Each byte within `length` is part
// of such a name, so the length must stop at the last character; a name of 68 bytes gives 2 + 1 +
// 68 = 71.
sockaddr_un addressOf(const QByteArray &name, socklen_t &length)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t size = std::min<std::size_t>(std::size_t(name.size()), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.constData(), size);
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size);
    return address;
}

// An abstract name has no file permissions, so any local user could bind it or connect to it; both
// ends therefore ask the kernel who the other is. A failed query counts as a stranger.
bool peerIsThisUser(int socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

// Setting the system's clock does not move this one, so deadlines built on it hold.
long long monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Waits until `fd` is ready for `events` or `deadline` (monotonic ms) passed.
bool waitReady(int fd, short events, long long deadline)
{
    for (;;) {
        // Worked out anew on each turn, so interrupting signals cannot stretch the wait beyond the
        // deadline.
        const long long left = deadline - monotonicMs();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        // Also true when poll reports only an error or a hang-up; the send or recv that follows
        // then finds out.
        return ready > 0;
    }
}

// The value of a command-line option given as "-name value" or
// "-name=value" (Qt's form; "--name" too).
QString optionValue(const QStringList &arguments, const QString &name)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        // Dropping one dash makes "--display=:1" the same as "-display=:1"; the value then starts
        // after the dash, the name and the '=', hence size + 2. The first match wins.
        if (argument.startsWith(QLatin1String("--")))
            argument.remove(0, 1);
        if (argument == u'-' + name && i + 1 < arguments.size())
            return arguments[i + 1];
        if (argument.startsWith(u'-' + name + u'='))
            return argument.mid(name.size() + 2);
    }
    return {};
}

} // namespace

InstanceSocket::InstanceSocket(const QString &configFolder, const QString &display, QObject *parent)
    : ApplicationBus(parent), m_name(nameFor(configFolder, display))
{
}

InstanceSocket::~InstanceSocket()
{
    // The notifiers must go before the descriptors they watch are closed.
    stopServing();
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_peer >= 0)
        ::close(m_peer);
}

QByteArray InstanceSocket::nameFor(const QString &configFolder, const QString &display)
{
    // The uid and the first 32 hex digits of the hash keep the name short enough for addressOf,
    // which would cut a longer one, however long the folder is. The folder counts as text: two
    // spellings of one folder give two names.
    const QByteArray place = configFolder.toUtf8() + '\n' + display.toUtf8();
    return "com.personal.Tarrowin.instance." + QByteArray::number(::getuid()) + '.'
        + QCryptographicHash::hash(place, QCryptographicHash::Sha256).toHex().left(32);
}

QString InstanceSocket::displayOf(const QStringList &arguments)
{
    QString platform = optionValue(arguments, QStringLiteral("platform"));
    // The command line wins over the environment; with neither, the display is taken to be X11.
    if (platform.isEmpty())
        platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // The first platform Qt tries, without its options.
    platform = platform.section(u';', 0, 0).section(u':', 0, 0);
    if (platform.startsWith(QLatin1String("wayland"))) {
        const QString display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
        return QStringLiteral("wayland ") + display;
    }
    if (!platform.isEmpty() && platform != QLatin1String("xcb"))
        return platform;
    QString display = optionValue(arguments, QStringLiteral("display"));
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    // ":0", ":0.0" and "unix:0" are one display.
    if (display.startsWith(QLatin1String("unix:")))
        display.remove(0, 4);
    // Only a dot after the last colon starts a screen number, so the dots of a host name stay:
    // "a.b:10.0" becomes "a.b:10".
    const qsizetype colon = display.lastIndexOf(u':');
    const qsizetype dot = display.indexOf(u'.', colon < 0 ? 0 : colon);
    if (colon >= 0 && dot > colon)
        display.truncate(dot);
    return QStringLiteral("x11 ") + display;
}

// Asking again returns the role already held. Binding is the test, as the kernel lets just one
// socket have the name; whoever fails with EADDRINUSE tries to connect instead.
ApplicationBus::Role InstanceSocket::claim()
{
    if (m_listener >= 0)
        return Role::primary;
    if (m_peer >= 0)
        return Role::secondary;
    socklen_t length = 0;
    const sockaddr_un address = addressOf(m_name, length);
    // A start at the same moment may have bound the name and not yet
    // listen on it: its connection is refused for that moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener < 0)
            return Role::unavailable;
        if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), length) == 0
            && ::listen(listener, connectionBound) == 0) {
            m_listener = listener;
            return Role::primary;
        }
        // Saved at once, since close may overwrite errno.
        const int bindError = errno;
        ::close(listener);
        if (bindError != EADDRINUSE)
            return Role::unavailable;
        const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (peer < 0)
            return Role::unavailable;
        if (::connect(peer, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
            if (!peerIsThisUser(peer)) {
                ::close(peer);
                return Role::unavailable;
            }
            m_peer = peer;
            return Role::secondary;
        }
        const int connectError = errno;
        ::close(peer);
        // A refusal also comes when the owner went away between our bind and connect; the next
        // turn then binds the name itself. With 20 ms between turns, 50 turns last about a second.
        if (connectError != ECONNREFUSED)
            return Role::unavailable;
        const timespec pause{0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return Role::unavailable;
}

bool InstanceSocket::forwardOpen(const QStringList &urls)
{
    // "a" and "b" become open\0a\0b\0\0. Empty texts are skipped and zero bytes taken out, because
    // either could form the double zero that ends the request too early.
    QByteArray request("open");
    request.append('\0');
    for (const QString &url : urls) {
        if (url.isEmpty())
            continue;
        request.append(url.toUtf8().replace('\0', QByteArray()));
        request.append('\0');
    }
    request.append('\0');
    return forward(request);
}

bool InstanceSocket::forwardActivate()
{
    // The length is given because the text holds zero bytes: 8 letters and 2 zeros.
    return forward(QByteArray("activate\0\0", 10));
}

// Good for one request per connection, as the primary closes it after answering. False does not
// prove that nothing happened: a request sent whole may still be read after the wait for its
// answer ran out.
bool InstanceSocket::forward(const QByteArray &request)
{
    if (m_peer < 0 || request.size() > maximumRequestBytes)
        return false;
    const long long sendDeadline = monotonicMs() + sendBoundMs;
    qsizetype sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a vanished primary into an error instead of a SIGPIPE that would end
        // the process; MSG_DONTWAIT leaves all waiting to waitReady and its deadline.
        const ssize_t n = ::send(m_peer, request.constData() + sent, size_t(request.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitReady(m_peer, POLLOUT, sendDeadline))
            continue;
        return false;
    }
    const long long answerDeadline = monotonicMs() + answerBoundMs;
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!waitReady(m_peer, POLLIN, answerDeadline))
            return false;
        char buffer[64];
        const ssize_t n = ::recv(m_peer, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        answer.append(buffer, n);
    }
    return answer.startsWith("ok\n");
}

void InstanceSocket::serve()
{
    if (m_listener < 0 || m_accepting)
        return;
    m_accepting = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    // Requests that came while the application started wait in the
    // socket: it is readable, and they are taken on the loop's first turn.
    connect(m_accepting, &QSocketNotifier::activated, this, &InstanceSocket::acceptWaiting);
}

// The listener stays open, so the name remains ours and new connections queue in the kernel until
// serve() is called again.
void InstanceSocket::stopServing()
{
    delete m_accepting;
    m_accepting = nullptr;
    // A copy of the keys, since closeConnection erases from the map.
    const QList<int> open = m_connections.keys();
    for (int connection : open)
        closeConnection(connection);
}

void InstanceSocket::acceptWaiting()
{
    // The listener does not block, so this takes what is waiting and ends when accept4 has no more
    // to give.
    for (;;) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (!peerIsThisUser(connection) || m_connections.size() >= connectionBound) {
            ::close(connection);
            continue;
        }
        Connection &entry = m_connections[connection];
        entry.notifier = new QSocketNotifier(connection, QSocketNotifier::Read, this);
        connect(entry.notifier, &QSocketNotifier::activated, this, [this, connection] { readFrom(connection); });
        // The request has often arrived already, so it is read without waiting for the notifier.
        // `entry` must not be used after this, as readFrom may erase it.
        readFrom(connection);
    }
}

void InstanceSocket::readFrom(int connection)
{
    auto found = m_connections.find(connection);
    if (found == m_connections.end())
        return;
    for (;;) {
        char buffer[16384];
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // more to come
        // The limit is checked before appending, so `received` never grows past it.
        if (n <= 0 || found->received.size() + n > maximumRequestBytes) {
            // Ended before its request was whole, or too long: dropped.
            closeConnection(connection, true);
            return;
        }
        found->received.append(buffer, n);
        // A request ends with an empty field: two zero bytes in a row.
        if (found->received.contains(QByteArray("\0\0", 2)))
            break;
    }
    // Keeps the first of the two zeros, so open\0a\0 splits into "open", "a" and an empty last
    // piece, which is dropped. Bytes after the double zero are ignored.
    const QByteArray request = found->received.left(found->received.indexOf(QByteArray("\0\0", 2)) + 1);
    QList<QByteArray> fields = request.split('\0');
    fields.removeLast(); // after the last zero byte
    const QByteArray verb = fields.isEmpty() ? QByteArray() : fields.takeFirst();
    // Answered first: the later start may end while the request is handled.
    [[maybe_unused]] const ssize_t answered = ::send(connection, "ok\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
    // Closed before any signal is emitted, so a slot that calls stopServing no longer meets this
    // connection. An unknown verb has been answered "ok" too, but emits nothing.
    closeConnection(connection, true);
    if (verb == "activate") {
        emit activateRequested();
    } else if (verb == "open") {
        QStringList urls;
        for (const QByteArray &field : fields)
            urls.append(QString::fromUtf8(field));
        emit openRequested(DBusApplicationBus::acceptedOpenTexts(urls));
    }
}

void InstanceSocket::closeConnection(int connection, bool fromItsNotifier)
{
    const auto found = m_connections.find(connection);
    if (found == m_connections.end())
        return;
    // A notifier is not deleted while it delivers.
    found->notifier->setEnabled(false);
    if (fromItsNotifier)
        found->notifier->deleteLater();
    else
        delete found->notifier;
    // The entry goes before the descriptor is closed: the system may give the same number to the
    // next connection, which must not find the old one's bytes.
    m_connections.erase(found);
    ::close(connection);
}
