/*
 * Turns inotify events on one folder into Qt signals by way of a detached thread. watch() stores
 * the wanted folder with a new generation number in Shared and wakes the thread through an
 * eventfd; run() replaces the inotify watches and reduces events to News bits; post() merges those
 * bits and queues deliver() on the receiver's thread. The generation travels with the news, so
 * deliver() can drop what concerns an earlier folder. The object and the thread own Shared
 * together.
 */
#include "shelf/ShelfFolderWatch.h"

#include <QMetaObject>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
// Separate bits, because post() merges the news of several reads into one int before the receiver
// takes it.
enum News : int {
    contents = 1,
    gone = 2,
    place = 4,
    watching = 8,    // the wanted folder's watch is in place
    notWatching = 16 // it could not be placed
};

constexpr uint32_t folderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE
                                | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t parentMask = IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// "/a/b/" gives "/a", "/a" gives "/", and a bare "a" gives an empty result, which run() takes as
// no parent to watch.
QByteArray parentOf(const QByteArray &folder)
{
    QByteArray path = folder;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {};
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &folder)
{
    QByteArray path = folder;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path.mid(path.lastIndexOf('/') + 1);
}
} // namespace

struct ShelfFolderWatch::Shared {
    std::mutex mutex;
    // Guarded by `mutex`.
    QByteArray wanted;
    quint64 wantedGeneration = 0;
    bool stop = false;
    ShelfFolderWatch *receiver = nullptr;
    int pendingNews = 0;
    quint64 pendingGeneration = 0;
    // Set once before the thread starts.
    int wake = -1;

    // Hands `news` of `generation` to the receiver; posts once until it is taken.
    void post(quint64 generation, int news)
    {
        std::lock_guard lock(mutex);
        if (!receiver)
            return;
        // Stale bits are dropped but their queued call may still be on its way, and a second one
        // is posted: the first to run takes the new bits and the other finds 0 and does nothing.
        if (pendingNews != 0 && pendingGeneration != generation)
            pendingNews = 0;
        const bool posted = pendingNews != 0;
        pendingNews |= news;
        pendingGeneration = generation;
        if (posted)
            return;
        // Posted with the mutex held: the destructor needs it to clear `receiver`, so the object
        // cannot go in the middle of this call.
        ShelfFolderWatch *to = receiver;
        // Dropped by Qt if the receiver goes before it is handled.
        QMetaObject::invokeMethod(to, [to] {
            int taken = 0;
            quint64 generation = 0;
            {
                std::lock_guard lock(to->m_shared->mutex);
                taken = std::exchange(to->m_shared->pendingNews, 0);
                generation = to->m_shared->pendingGeneration;
            }
            // Outside the lock, since a slot reached from deliver() may call watch(), which takes
            // the same non-recursive mutex.
            if (taken)
                to->deliver(generation, taken);
        }, Qt::QueuedConnection);
    }

    void run()
    {
        // Non-blocking, so that the draining loop below ends when the queue is empty. If this
        // fails the thread still runs, polls only `wake` and answers each wanted folder with
        // notWatching.
        const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        quint64 generation = 0;
        int folderWatch = -1, parentWatch = -1;
        QByteArray name;
        const auto unwatch = [&] {
            if (folderWatch >= 0)
                ::inotify_rm_watch(events, folderWatch);
            if (parentWatch >= 0)
                ::inotify_rm_watch(events, parentWatch);
            folderWatch = parentWatch = -1;
        };
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            pollfd fds[2] = {{wake, POLLIN, 0}, {events, POLLIN, 0}};
            if (::poll(fds, events >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN) {
                eventfd_t ignored = 0;
                ::eventfd_read(wake, &ignored);
            }
            QByteArray folder;
            quint64 asked = 0;
            {
                std::lock_guard lock(mutex);
                if (stop)
                    break;
                folder = wanted;
                asked = wantedGeneration;
            }
            // Compared by generation and not by path: the same folder asked for again after it was
            // lost needs new watches.
            if (asked != generation) {
                // Another folder (or none): a look-up on its disk, here.
                unwatch();
                generation = asked;
                name = nameOf(folder);
                if (!folder.isEmpty() && events >= 0) {
                    folderWatch = ::inotify_add_watch(events, folder.constData(), folderMask);
                    const QByteArray parent = parentOf(folder);
                    if (folderWatch >= 0 && !parent.isEmpty() && parent != folder)
                        parentWatch = ::inotify_add_watch(events, parent.constData(), parentMask);
                }
                if (!folder.isEmpty())
                    post(generation, folderWatch >= 0 ? watching : notWatching);
                continue; // asked again meanwhile: the newest first
            }
            if (events < 0 || !(fds[1].revents & POLLIN))
                continue;
            int news = 0;
            for (;;) {
                const ssize_t got = ::read(events, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                for (ssize_t at = 0; at < got;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                    // Records vary in length: with a 16-byte header and a `len` of 16, the one
                    // after the first starts at 32.
                    at += ssize_t(sizeof(inotify_event)) + event->len;
                    if (event->wd == folderWatch && folderWatch >= 0) {
                        // The kernel drops the watch itself in these cases, so its number is
                        // forgotten and unwatch() does not remove it again.
                        if (event->mask & (IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                            news |= gone;
                            folderWatch = -1;
                        } else if (event->mask & IN_MOVE_SELF) {
                            news |= place;
                        } else {
                            news |= contents;
                        }
                    } else if (event->wd == parentWatch && parentWatch >= 0) {
                        if (event->mask & IN_IGNORED)
                            parentWatch = -1;
                        // The name is padded with NUL bytes, so it is read only up to the first
                        // one. Changes to the folder's siblings are ignored.
                        const bool ofFolder = event->len > 0 && name == QByteArray(event->name);
                        if (ofFolder || (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)))
                            news |= place;
                    }
                }
            }
            if (news)
                post(generation, news);
        }
        unwatch();
        if (events >= 0)
            ::close(events);
        ::close(wake);
    }
};

ShelfFolderWatch::ShelfFolderWatch(QObject *parent) : QObject(parent) {}

ShelfFolderWatch::~ShelfFolderWatch()
{
    if (!m_shared)
        return;
    // Not waited for: a thread still looking the folder up on a hung disk
    // ends with the process. (Woken under the lock: it closes its wake-up
    // only after seeing `stop`.)
    std::lock_guard lock(m_shared->mutex);
    m_shared->stop = true;
    m_shared->receiver = nullptr;
    ::eventfd_write(m_shared->wake, 1);
}

void ShelfFolderWatch::watch(const QByteArray &folder)
{
    if (folder == m_wanted)
        return;
    m_wanted = folder;
    ++m_generation;
    if (m_watching) {
        m_watching = false;
        emit watchingChanged();
    }
    if (!m_shared) {
        if (folder.isEmpty())
            return;
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0)
            return;
        m_shared = std::make_shared<Shared>();
        m_shared->wake = wake;
        m_shared->receiver = this;
        std::thread([shared = m_shared] { shared->run(); }).detach();
    }
    std::lock_guard lock(m_shared->mutex);
    // Folder and generation change under one lock, so the thread sees them as a pair. Of two quick
    // calls it may see only the second.
    m_shared->wanted = folder;
    m_shared->wantedGeneration = m_generation;
    ::eventfd_write(m_shared->wake, 1);
}

void ShelfFolderWatch::deliver(quint64 generation, int news)
{
    if (generation != m_generation)
        return; // about a folder no longer wanted
    // A watch placed and lost before the news was taken (8 | 2) counts as not watching. News of
    // contents alone (1) also gives false here, so the next condition asks for a bit that is about
    // the watch.
    const bool nowWatching = (news & watching) && !(news & gone);
    if (nowWatching != m_watching && (news & (watching | notWatching | gone))) {
        m_watching = nowWatching;
        emit watchingChanged();
    }
    if (news & (gone | notWatching))
        m_wanted.clear(); // asked again, it is watched again
    // A lost folder outranks the rest: place or contents bits merged into the same news are not
    // signalled.
    if (news & gone) {
        emit folderGone();
        return;
    }
    if (news & place)
        emit placeMayHaveChanged();
    if (news & contents)
        emit contentsChanged();
}
