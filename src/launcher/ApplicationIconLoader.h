#pragma once

#include "launcher/ApplicationItem.h"

#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSet>

#include <optional>

// Application icons for the launcher's views, loaded off the main thread at
// the size they are shown: a view asks for the icons of the cells it shows
// (`request`), draws what `icon` has and draws the cell again when
// `iconLoaded` names it. The files are found and decoded on Qt's global
// thread pool (a few at a time, the latest request's first), the pixmaps
// made on the main thread and kept in a cache limited by pixel bytes.
// Results of a load that started before `invalidate()` are dropped; the
// icons loaded before it are still drawn until their new ones arrive.
class ApplicationIconLoader final : public QObject {
    Q_OBJECT
public:
    // Pixel bytes of loaded icons kept (about 450 icons of 96 × 96 pixels).
    static constexpr qint64 costLimitBytes = 16 * 1024 * 1024;
    static constexpr int maximumRunning = 2;

    explicit ApplicationIconLoader(QObject *parent = nullptr);
    ~ApplicationIconLoader() override;

    // The icon of `item` at `points` × `points` for `devicePixelRatio` when
    // loaded (the generic application icon when it has none); else null.
    QPixmap icon(const ApplicationItem &item, double points, double devicePixelRatio) const;
    // Loads the icons of `items` not loaded yet, in this order; icons asked
    // for earlier and not started yet are no longer wanted.
    void request(const QList<ApplicationItem> &items, double points, double devicePixelRatio);
    // Icons asked for and not started yet are no longer wanted.
    void dropQueued() { m_queue.clear(); }
    // Every loaded icon is to be loaded again and every load under way is
    // dropped (the icon themes changed); views are told with
    // `iconsInvalidated` and ask again.
    void invalidate();
    // The icons that were not found are to be loaded again (an application
    // or icon was installed since); views are told with `iconsInvalidated`.
    void retryMissing();

    int generation() const { return m_generation; }
    int runningCount() const { return int(m_running.size()); }
    int queuedCount() const { return int(m_queue.size()); }
    // Pixel bytes held (counted in whole KiB).
    qint64 cachedBytes() const { return qint64(m_cache.totalCost()) * 1024; }

signals:
    void iconLoaded(const QString &id);
    void iconsInvalidated();

private:
    struct Job {
        QString key;
        QString id;
        QString path;
        QString iconValue;
        double points;
        double ratio;
    };
    static QString keyFor(const ApplicationItem &item, double points, double ratio);
    void startQueued();
    void finish(int generation, const Job &job, std::optional<QImage> image);
    QPixmap placeholder(int pixels, double ratio);

    QCache<QString, QPixmap> m_cache;
    QList<Job> m_queue;
    QSet<QString> m_running;
    QSet<QString> m_missing; // keys holding the placeholder
    QSet<QString> m_stale;   // keys to load again, still drawn meanwhile
    QHash<int, QPixmap> m_placeholders;
    int m_generation = 0;
};
