/*
 * Stands in for all five of the menu module's ports with one object, so a test can read back what
 * was posted, opened, copied or stored. ports() hands out the object's own address five times, so
 * the object must outlive its users.
 */
#pragma once

#include <QList>
#include <QPair>
#include <QUrl>

#include "findermenu/extension/FinderSyncPorts.h"

// Recording doubles of the menu module's ports.
struct RecordingFinderSyncPorts : FinderSyncBus, FinderSyncAppPresence, FinderSyncURLOpener, FinderSyncPasteboard,
                                  FinderSyncCache {
    QList<QPair<QString, QString>> posted;
    bool appRunning = true;
    QList<QUrl> opened;
    QStringList copied;
    std::optional<QByteArray> stored;
    int setAsideCount = 0;
    int writeCount = 0;

    void post(const char *signalName, const QString &payload) override
    {
        posted.append({QString::fromLatin1(signalName), payload});
    }
    bool isHostAppRunning() const override { return appRunning; }
    void open(const QUrl &url) override { opened.append(url); }
    void setText(const QString &text) override { copied.append(text); }
    std::optional<QByteArray> read() override { return stored; }
    bool write(const QByteArray &data) override
    {
        stored = data;
        ++writeCount;
        return true;
    }
    void setAside() override
    {
        // The next read() returns nullopt until write() fills the cache again; the counter tells
        // this from a cache that was empty all along.
        stored.reset();
        ++setAsideCount;
    }

    FinderSyncPorts ports() { return {this, this, this, this, this}; }
    QStringList postedNames() const
    {
        QStringList names;
        for (const auto &entry : posted)
            names.append(entry.first);
        return names;
    }
};
