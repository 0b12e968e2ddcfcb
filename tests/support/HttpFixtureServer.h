#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>

// A small HTTP/1.1 server on 127.0.0.1 for network clients under test. It
// records every request (line, decoded query items, headers), answers with
// the bodies the test gives, can hold a reply until the test releases it,
// and can cut a body short. One request per connection.
class HttpFixtureServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QString path;
        QList<QPair<QString, QString>> query; // decoded, in order
        QList<QPair<QByteArray, QByteArray>> headers = {};
        bool answered = false;
        bool closed = false; // the client went away

        QString queryValue(const QString &key) const;
        // Headers by name, case-insensitive; empty when absent.
        QByteArray header(const QByteArray &name) const;
    };

    struct Reply {
        QByteArray body;
        int status = 200;
        bool hold = false;      // wait for release()
        bool truncated = false; // announce the full length, send half, close
        // Further header lines ("Location" of a redirect).
        QList<QPair<QByteArray, QByteArray>> headers = {};
    };

    using Handler = std::function<Reply(const Request &)>;

    explicit HttpFixtureServer(QObject *parent = nullptr);
    ~HttpFixtureServer() override;

    // Listens on 127.0.0.1 at a free port.
    bool listen();
    QUrl baseUrl() const;

    // Decides every reply; unset answers 404 with an empty body.
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    QList<Request> requests() const;
    QList<Request> requestsTo(const QString &path) const;
    // Received, not yet answered and still connected.
    int openRequestCount() const;
    // Sends the held replies whose request matches.
    void release(const std::function<bool(const Request &)> &matches);
    void releaseAll();

private:
    struct Connection;
    void onConnection();
    void onReadable(Connection *connection);
    void send(Connection *connection);

    QTcpServer m_server;
    Handler m_handler;
    std::vector<std::unique_ptr<Connection>> m_connections;
};
