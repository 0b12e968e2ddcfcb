/*
 * Accepts connections on the loopback address, reads one request head from each, asks the handler
 * for a reply and then sends it at once or keeps it until release(). Data goes from onConnection()
 * through onReadable() to send(), and the Connection record carries the request and reply between
 * them. Records stay until the server is destroyed, so requests() can report those long finished.
 * Everything runs on the Qt event loop, which a test must keep turning.
 */
#include "support/HttpFixtureServer.h"

#include <QUrlQuery>

// Held by pointer in the list, so the raw pointers captured by the socket's slots stay valid when
// the list grows. The socket may be deleted earlier and then reads as null.
struct HttpFixtureServer::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool haveRequest = false;
    Request request;
    Reply reply;
};

QString HttpFixtureServer::Request::queryValue(const QString &key) const
{
    for (const auto &[name, value] : query) {
        if (name == key)
            return value;
    }
    return {};
}

QByteArray HttpFixtureServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpFixtureServer::HttpFixtureServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] { onConnection(); });
}

HttpFixtureServer::~HttpFixtureServer()
{
    for (auto &connection : m_connections) {
        if (connection->socket) {
            // Disconnected before the abort, which would emit disconnected(). The records are
            // destroyed before m_server and its sockets, so a slot running later would use a freed
            // record.
            connection->socket->disconnect(this);
            connection->socket->abort();
        }
    }
}

bool HttpFixtureServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl HttpFixtureServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void HttpFixtureServer::onConnection()
{
    // Takes all waiting connections, as several can be queued by the time the signal is handled.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection *raw = connection.get();
        m_connections.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadable(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [raw] {
            raw->request.closed = true;
            // Deleted later, because the socket is still emitting this signal.
            if (raw->socket)
                raw->socket->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected, so look once by hand.
        onReadable(raw);
    }
}

void HttpFixtureServer::onReadable(Connection *connection)
{
    if (!connection->socket || connection->haveRequest)
        return;
    connection->buffer += connection->socket->readAll();
    const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
    // The head can come in pieces; they collect in the buffer until the blank line. A request body
    // is not interpreted.
    if (end < 0)
        return;
    connection->haveRequest = true;
    const QList<QByteArray> lines = connection->buffer.left(end).split('\n');
    Request &request = connection->request;
    const QList<QByteArray> parts = lines.value(0).trimmed().split(' ');
    request.method = parts.value(0);
    request.target = parts.value(1);
    // The target is only a path and query, so a host is put in front to parse it.
    // "/v1/forecast?latitude=30.5000" gives that path and the item latitude = 30.5000.
    const QUrl url = QUrl::fromEncoded(QByteArray("http://fixture") + request.target);
    request.path = url.path();
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        request.query.append({key, value});
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    connection->reply = m_handler ? m_handler(request) : Reply{QByteArray(), 404};
    if (!connection->reply.hold)
        send(connection);
}

void HttpFixtureServer::send(Connection *connection)
{
    if (connection->request.answered || !connection->socket)
        return;
    // Set before writing, so a second release() cannot send the reply again.
    connection->request.answered = true;
    const Reply &reply = connection->reply;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Fixture\r\n"
        + "Content-Type: application/json; charset=utf-8\r\n"
        + "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    // The length above is that of the full body: of 300 bytes announced, 150 are sent, and the
    // client sees the connection end early.
    const QByteArray body = reply.truncated ? reply.body.left(reply.body.size() / 2) : reply.body;
    connection->socket->write(head + body);
    // Closes only after the written bytes have gone out, unlike abort().
    connection->socket->disconnectFromHost();
}

QList<HttpFixtureServer::Request> HttpFixtureServer::requests() const
{
    // Copies in the order of connection; their answered and closed flags do not change afterwards.
    QList<Request> result;
    for (const auto &connection : m_connections) {
        if (connection->haveRequest)
            result.append(connection->request);
    }
    return result;
}

QList<HttpFixtureServer::Request> HttpFixtureServer::requestsTo(const QString &path) const
{
    QList<Request> result;
    for (const Request &request : requests()) {
        if (request.path == path)
            result.append(request);
    }
    return result;
}

int HttpFixtureServer::openRequestCount() const
{
    int count = 0;
    for (const auto &connection : m_connections) {
        if (connection->haveRequest && !connection->request.answered && !connection->request.closed)
            ++count;
    }
    return count;
}

void HttpFixtureServer::release(const std::function<bool(const Request &)> &matches)
{
    for (const auto &connection : m_connections) {
        if (connection->haveRequest && !connection->request.answered && matches(connection->request))
            send(connection.get());
    }
}

void HttpFixtureServer::releaseAll()
{
    release([](const Request &) { return true; });
}
