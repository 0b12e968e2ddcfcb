#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// What the file manager's menu module uses of its host, as small
// interfaces: the Nautilus adapter implements them over GLib and GDK, the
// tests with recording doubles.

// The session bus: broadcasts one of the menu's signals with its payload
// text (empty for the signals without one).
class FinderSyncBus {
public:
    virtual ~FinderSyncBus() = default;
    virtual void post(const char *signalName, const QString &payload) = 0;
};

// Whether a copy of the application is running.
class FinderSyncAppPresence {
public:
    virtual ~FinderSyncAppPresence() = default;
    virtual bool isHostAppRunning() const = 0;
};

// Opens a URL with its default handler, without waiting for it.
class FinderSyncURLOpener {
public:
    virtual ~FinderSyncURLOpener() = default;
    virtual void open(const QUrl &url) = 0;
};

// The clipboard of the file manager's display.
class FinderSyncPasteboard {
public:
    virtual ~FinderSyncPasteboard() = default;
    virtual void setText(const QString &text) = 0;
};

// The module's own store of the last preferences received.
class FinderSyncCache {
public:
    virtual ~FinderSyncCache() = default;
    // The stored bytes; nothing when there are none (or they were set aside).
    virtual std::optional<QByteArray> read() = 0;
    // Stores `data`; false when it could not (what was stored stays).
    virtual bool write(const QByteArray &data) = 0;
    // Keeps the stored bytes aside, unread from then on: they could not be
    // understood.
    virtual void setAside() = 0;
};

struct FinderSyncPorts {
    FinderSyncBus *bus = nullptr;
    FinderSyncAppPresence *appPresence = nullptr;
    FinderSyncURLOpener *urlOpener = nullptr;
    FinderSyncPasteboard *pasteboard = nullptr;
    FinderSyncCache *cache = nullptr;
};
