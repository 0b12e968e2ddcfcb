/*
 * Turns a list of applications into cached pixmaps: `request` fills the queue, `startQueued` hands
 * jobs to worker threads while there is room, and `finish` stores each result on the main thread
 * and starts the next job. One key per item, pixel size and ratio ties the cache to the running,
 * missing and stale sets. Those sets have no lock because the worker code touches none of them.
 * The generation number tells late results from current ones.
 */
#include "launcher/ApplicationIconLoader.h"

#include "kit/images/ThreadSafeImageCache.h"
#include "foundation/WorkThreads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

// The cache counts its cost in KiB, so the limit is 16384; a 96 × 96 icon costs 96 * 96 * 4 / 1024
// = 36.
ApplicationIconLoader::ApplicationIconLoader(QObject *parent)
    : QObject(parent)
    , m_cache(int(costLimitBytes / 1024))
{
}

ApplicationIconLoader::~ApplicationIconLoader() = default;

QString ApplicationIconLoader::keyFor(const ApplicationItem &item, double points, double ratio)
{
    // 24 points at ratio 2 and 48 points at ratio 1 both give 48 pixels; the ratio at the end
    // keeps their keys apart.
    const int pixels = int(std::ceil(points * ratio));
    return item.id + u'|' + item.url + u'|' + item.entry.icon + u'|' + QString::number(pixels) + u'@'
           + QString::number(ratio);
}

QPixmap ApplicationIconLoader::icon(const ApplicationItem &item, double points, double devicePixelRatio) const
{
    if (const QPixmap *found = m_cache.object(keyFor(item, points, devicePixelRatio)))
        return *found;
    return {};
}

void ApplicationIconLoader::request(const QList<ApplicationItem> &items, double points, double devicePixelRatio)
{
    // Written as negated comparisons so that NaN is turned away too.
    if (!(points > 0) || !(devicePixelRatio > 0) || !std::isfinite(points * devicePixelRatio))
        return;
    m_queue.clear();
    QSet<QString> queued;
    for (const ApplicationItem &item : items) {
        const QString key = keyFor(item, points, devicePixelRatio);
        if ((m_cache.contains(key) && !m_stale.contains(key)) || m_running.contains(key) || queued.contains(key))
            continue;
        queued.insert(key);
        m_queue.append(Job{key, item.id, item.url, item.entry.icon, points, devicePixelRatio});
    }
    startQueued();
}

void ApplicationIconLoader::startQueued()
{
    while (m_running.size() < maximumRunning && !m_queue.isEmpty()) {
        const Job job = m_queue.takeFirst();
        m_running.insert(job.key);
        QPointer<ApplicationIconLoader> self(this);
        const int generation = m_generation;
        WorkThreads::pool().start([self, generation, job] {
            const int edge = int(std::ceil(job.points));
            std::optional<QImage> image =
                ThreadSafeImageCache::shared().findApplicationIcon(job.path, job.iconValue, QSize(edge, edge), job.ratio);
            // The loader may be destroyed while the worker runs, so the call is posted to qApp and
            // `self` is tested on the main thread, where pixmaps may be made.
            QMetaObject::invokeMethod(
                qApp,
                [self, generation, job, image = std::move(image)]() mutable {
                    if (self)
                        self->finish(generation, job, std::move(image));
                },
                Qt::QueuedConnection);
        });
    }
}

void ApplicationIconLoader::finish(int generation, const Job &job, std::optional<QImage> image)
{
    if (generation != m_generation)
        return; // loaded under themes that are gone; the running set was reset
    m_running.remove(job.key);
    const int pixels = int(std::ceil(job.points * job.ratio));
    QPixmap pixmap;
    int cost = 1;
    if (image && !image->isNull()) {
        pixmap = QPixmap::fromImage(*image);
        // An 8 × 8 icon would round down to 0 KiB; the minimum of 1 makes it count against the
        // limit.
        cost = std::max(1, int(qint64(pixmap.width()) * pixmap.height() * 4 / 1024));
        m_missing.remove(job.key);
    } else {
        pixmap = placeholder(pixels, job.ratio);
        m_missing.insert(job.key);
    }
    // The cache takes ownership of the pixmap. It is stored before `iconLoaded` goes out, so a
    // slot that calls `icon` finds the new one.
    m_cache.insert(job.key, new QPixmap(pixmap), cost);
    m_stale.remove(job.key);
    emit iconLoaded(job.id);
    startQueued();
}

QPixmap ApplicationIconLoader::placeholder(int pixels, double ratio)
{
    QPixmap &made = m_placeholders[pixels];
    if (made.isNull()) {
        made = QPixmap::fromImage(ThreadSafeImageCache::placeholderApplicationIcon(pixels));
        made.setDevicePixelRatio(ratio);
    }
    return made;
}

void ApplicationIconLoader::invalidate()
{
    // Clearing `m_running` lets the same keys be requested again at once; the raised generation
    // keeps an old result from removing the key of its newer load.
    ++m_generation;
    const QList<QString> keys = m_cache.keys();
    m_stale = QSet<QString>(keys.begin(), keys.end());
    m_queue.clear();
    m_running.clear();
    emit iconsInvalidated();
}

void ApplicationIconLoader::retryMissing()
{
    if (m_missing.isEmpty())
        return;
    // Marking the keys stale makes `request` accept them although the cache still holds their
    // placeholders.
    m_stale.unite(m_missing);
    m_missing.clear();
    emit iconsInvalidated();
}
