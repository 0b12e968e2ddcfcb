#pragma once

#include "platform/ApplicationBus.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// One Tarrowin per user, settings folder and display, whatever session bus
// each start has: the desktop's, the one scripts/run keeps, or one of
// Tarrowin's own (starts on two buses never find each other's names
// there). An abstract Unix socket (nothing on disk, nothing to clean up)
// named after the user, the settings folder and the display is both the
// lock and the way in: the first start binds the name and holds it for
// the life of its process (the kernel frees it however the process ends);
// a later start finds it taken, connects, hands over its URLs or asks for
// the settings window, and exits. Only processes of the same user are
// answered, and another user's process on the name is never talked to.
//
// What a later start says: "open" or "activate", then each URL, each
// ended by a zero byte, and a zero byte more; the first answers "ok\n"
// once it has the whole request, then handles it.
class InstanceSocket final : public ApplicationBus {
    Q_OBJECT
public:
    // The socket of the starts that use `configFolder` on `display` (as
    // displayOf() names it).
    InstanceSocket(const QString &configFolder, const QString &display, QObject *parent = nullptr);
    ~InstanceSocket() override;

    // Primary: this start holds the name. Secondary: a running start of
    // this user holds it (the forward calls reach it). Unavailable: no
    // socket could be made, or another user's process holds the name.
    Role claim() override;
    // Secondary side: each says its request and waits a moment for the
    // answer; true when the first answered. A request written is handled
    // when the first gets to it, answered in time or not.
    bool forwardOpen(const QStringList &urls) override;
    bool forwardActivate() override;

    // Primary side, once the application object exists: answers requests
    // from the event loop's next turn on (those that came earlier waited in
    // the socket).
    void serve();
    // Primary side, before the application object goes: answers nothing
    // more, yet keeps the name until this object goes.
    void stopServing();

    // The display a start with these command-line arguments (without the
    // program's name) runs on: the X display ("x11 :0"; "unix:0.1" is
    // ":0"), the Wayland display, or the platform's name for a platform
    // without one ("offscreen").
    static QString displayOf(const QStringList &arguments);
    // The socket's name, without the abstract address's leading zero byte.
    static QByteArray nameFor(const QString &configFolder, const QString &display);

    // How long a later start waits for its request to be taken, and for the
    // answer after it.
    static constexpr int sendBoundMs = 25000;
    static constexpr int answerBoundMs = 5000;
    // The most a request may hold; a longer one is dropped unread.
    static constexpr qsizetype maximumRequestBytes = 16 * 1024 * 1024;

private:
    bool forward(const QByteArray &request);
    void acceptWaiting();
    void readFrom(int connection);
    void closeConnection(int connection, bool fromItsNotifier = false);

    QByteArray m_name;
    int m_listener = -1;
    int m_peer = -1;
    QSocketNotifier *m_accepting = nullptr;
    struct Connection {
        QSocketNotifier *notifier = nullptr;
        QByteArray received;
    };
    QHash<int, Connection> m_connections;
};
