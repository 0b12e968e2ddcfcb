/*
 * Serves canned replies over real loopback sockets. Bytes gather per socket until the request
 * header is complete; then the target is recorded, compared with the held prefixes and matched to
 * a route, and the connection closes after the reply. All of this is driven by signals, so a test
 * has to run the event loop while it waits.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// A tiny HTTP/1.0 server on 127.0.0.1 for the artwork tests: each request
// is answered by the route whose path it starts with (status, content
// type, body), or 404; `hold` keeps requests to a path unanswered.
class LocalHttpServer final : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
    };

    LocalHttpServer()
    {
        // Port 0 lets the system choose a free port, which base() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    QString url(const QString &path) const { return base().toString() + path; }
    void route(const QString &prefix, Reply reply) { m_routes[prefix] = std::move(reply); }
    void hold(const QString &prefix) { m_held << prefix; }
    // Paths with queries as they arrived (percent-encoded).
    QStringList requests;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // A header can arrive in pieces; nothing is answered before its closing blank line.
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QString target = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
        // Recorded before the hold check, so a test can wait for a request that never gets an
        // answer.
        requests << target;
        for (const QString &held : m_held) {
            if (target.startsWith(held))
                return;
        }
        Reply reply{404, "application/json", "{\"errorMessage\":\"not found\"}"};
        qsizetype best = -1;
        // The longest matching prefix wins, whatever order the hash yields: for /art/2/x, a route
        // /art/2 beats /art.
        for (auto it = m_routes.cbegin(); it != m_routes.cend(); ++it) {
            if (target.startsWith(it.key()) && it.key().size() > best) {
                reply = it.value();
                best = it.key().size();
            }
        }
        QByteArray response = "HTTP/1.0 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " + reply.contentType
            + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
        socket->write(response);
        // Closes only after the pending bytes have been written.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Reply> m_routes;
    QStringList m_held;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
