#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

// Watches one folder for changes, from a thread of its own: starting a
// watch looks the folder up on its disk, which on a network mount is a
// round trip per call and on a hung one never ends, so the main thread
// only says which folder it wants and hears back what changed.
//
// The folder's watch hears its entries created, deleted, renamed, written
// into and changed (a download growing, an editor saving over a file),
// however many there are; a watch on the folder it lies in hears it moved
// or deleted from there. Asking for the folder already watched (or asked
// for) does nothing. News of a folder no longer wanted is dropped. The
// object never waits for its thread: one stuck on a hung disk ends with
// the process. Main thread only.
class ShelfFolderWatch final : public QObject {
    Q_OBJECT
public:
    explicit ShelfFolderWatch(QObject *parent = nullptr);
    ~ShelfFolderWatch() override;

    // The folder to watch, by its bytes (empty: none).
    void watch(const QByteArray &folder);
    const QByteArray &wantedFolder() const { return m_wanted; }
    // Whether the wanted folder's watch is in place.
    bool isWatching() const { return m_watching; }

    struct Shared;

signals:
    // An entry of the folder was created, deleted, renamed, written or
    // changed its attributes.
    void contentsChanged();
    // The folder itself was deleted (or its file system unmounted): its
    // watch ended with it.
    void folderGone();
    // The folder was moved, or its entry in the folder it lies in changed:
    // it may have been moved or deleted from there.
    void placeMayHaveChanged();
    // `isWatching` changed.
    void watchingChanged();

private:
    void deliver(quint64 generation, int news);

    std::shared_ptr<Shared> m_shared;
    QByteArray m_wanted;
    quint64 m_generation = 0;
    bool m_watching = false;
};
