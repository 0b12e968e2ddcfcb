#pragma once

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>

// The one image cache shared by the island's cards, the shelf and the
// launcher: a small least-recently-used memory cache limited by bytes, safe to use from any thread. Icon-theme lookups go through Qt's
// icon theme and therefore happen on the main thread.
class ThreadSafeImageCache {
public:
    static constexpr qint64 maximumBytes = 96ll * 1024 * 1024;

    static ThreadSafeImageCache &shared();

    // An application's icon for its desktop entry (`resolvedEntryPath`,
    // links followed) and its Icon= value (`iconValue`: a file path, else a
    // theme name), at `targetSize` points rendered for `devicePixelRatio`.
    // Answered from memory by path, size and kind; otherwise the icon file,
    // the icon theme, /usr/share/pixmaps, and last the generic application
    // icon, which is returned but never cached. Never fails. Main thread.
    QImage applicationIcon(const QString &resolvedEntryPath, const QString &iconValue, QSize targetSize,
                           double devicePixelRatio = 2.0);

    int count() const;
    void clear();

    // The generic application icon at `pixels` × `pixels`.
    static QImage placeholderApplicationIcon(int pixels);

private:
    mutable QMutex m_mutex;
    QCache<QString, QImage> m_images{int(maximumBytes / 1024)}; // cost in KiB
};
