/*
 * Decodes, caches and delivers thumbnails of image records, looks up file icons, and words the age
 * of a record. A request is answered from the cache or becomes a waiter in m_pending with one
 * decode behind it; finish() takes the entry out, fills the cache and calls the waiters.
 * m_thumbnailRecency runs beside the cache and gives the order in which the count limit and the
 * memory budget drop entries. The age functions share one table of units, so that nextChange()
 * names the moment at which text() changes.
 */
#include "clipboard/ClipboardThumbnails.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QThreadPool>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "core/filedata/UserFileReads.h"
#include "core/image/DownsampledPngReader.h"
#include "core/image/PictureFile.h"
#include "foundation/MemoryBudget.h"
#include "foundation/WorkThreads.h"
#include "kit/AppColor.h"
#include "kit/SymbolRegistry.h"

namespace {
// Counts four bytes a pixel, so 320 × 200 costs 256000; an image without pixels still costs 1. The
// inserts and the budget's sum of shown thumbnails must use this same measure.
qint64 thumbnailCost(const QImage &image)
{
    return std::max<qint64>(1, qint64(image.width()) * image.height() * 4);
}
} // namespace

ClipboardThumbnails::ClipboardThumbnails(QString imagesDirectory, QObject *parent)
    : QObject(parent), m_imagesDirectory(std::move(imagesDirectory))
{
    // QCache counts cost in its own units: bytes here.
    m_thumbnails.setMaxCost(thumbnailCostLimit);
    // Each icon is inserted at cost 1, so this limit is a number of icons.
    m_fileIcons.setMaxCost(fileIconCountLimit);
    // The thumbnails share the application's budget once the island closes:
    // the least recently used go first, never one a card shows.
    MemoryBudget::shared().add({QStringLiteral("clipboard thumbnails"), [this] { return m_thumbnails.totalCost(); },
                                [this](qint64 limit) { trimThumbnailsToCost(limit); },
                                [this] { return shownThumbnailCost(); }},
                               this);
}

ClipboardThumbnails::~ClipboardThumbnails()
{
    cancelAll();
}

// The size is part of the key, so one picture at two sizes takes two entries. forgetImage() relies
// on the name coming first, followed by "#".
QString ClipboardThumbnails::key(const ClipboardItem &item, int maxPixelSize)
{
    return item.imageFileName.value_or(QString()) + QLatin1Char('#') + QString::number(maxPixelSize);
}

QPixmap ClipboardThumbnails::genericFileIcon()
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    return SymbolRegistry::pixmap(QStringLiteral("doc.fill"), fileIconSize, AppColor::mutedSymbol(), ratio);
}

QPixmap ClipboardThumbnails::fileIcon(const QString &path)
{
    // A hit is returned without looking at the file again, the generic icon included, so a path
    // keeps its icon until the cache evicts it.
    if (const QPixmap *cached = m_fileIcons.object(path))
        return *cached;
    QPixmap pixmap;
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    if (const QFileInfo info(path); info.exists()) {
        static QMimeDatabase database;
        // The content is looked at only in a regular file (reading a pipe
        // would block).
        const QMimeType type =
            database.mimeTypeForFile(path, info.isFile() ? QMimeDatabase::MatchDefault : QMimeDatabase::MatchExtension);
        QIcon icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName());
        if (!icon.isNull())
            pixmap = icon.pixmap(QSize(fileIconSize, fileIconSize), ratio);
    }
    if (pixmap.isNull())
        pixmap = genericFileIcon();
    // A theme may give an icon of another size; it is scaled with its aspect kept and centred on a
    // transparent square. A 48 × 24 icon gets the scale 32/48, is drawn 32 × 16 and starts 8 below
    // the top.
    if (pixmap.deviceIndependentSize().toSize() != QSize(fileIconSize, fileIconSize)) {
        QPixmap sized(QSize(fileIconSize, fileIconSize) * ratio);
        sized.setDevicePixelRatio(ratio);
        sized.fill(Qt::transparent);
        QPainter painter(&sized);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF source = pixmap.deviceIndependentSize();
        const double scale = std::min(fileIconSize / std::max(1.0, source.width()),
                                      fileIconSize / std::max(1.0, source.height()));
        const QSizeF drawn = source * scale;
        // The target is in logical units, but the source rectangle is in the pixmap's own pixels,
        // hence size() and not the device-independent size.
        painter.drawPixmap(QRectF(QPointF((fileIconSize - drawn.width()) / 2, (fileIconSize - drawn.height()) / 2),
                                  drawn),
                           pixmap, QRectF(QPointF(0, 0), pixmap.size()));
        painter.end();
        pixmap = sized;
    }
    // The cache owns the copy it is given and may delete it at any later insert, so the caller
    // gets the local pixmap.
    m_fileIcons.insert(path, new QPixmap(pixmap), 1);
    return pixmap;
}

std::optional<QImage> ClipboardThumbnails::cachedThumbnail(const ClipboardItem &item, int maxPixelSize) const
{
    if (!item.imageFileName)
        return std::nullopt;
    if (const QImage *image = thumbnailHit(key(item, maxPixelSize)))
        return *image;
    return std::nullopt;
}

// The pointer belongs to the cache and holds only until the cache next changes, so callers copy
// the image at once. The list is kept because QCache does not reveal its own order of use; a key
// that is already last is left alone, which spares the search through the list.
const QImage *ClipboardThumbnails::thumbnailHit(const QString &thumbnailKey) const
{
    const QImage *image = m_thumbnails.object(thumbnailKey);
    if (image && m_thumbnailRecency.size() > 1 && m_thumbnailRecency.constLast() != thumbnailKey) {
        m_thumbnailRecency.removeOne(thumbnailKey);
        m_thumbnailRecency.append(thumbnailKey);
    }
    return image;
}

void ClipboardThumbnails::trimThumbnailsToCount()
{
    // Keys evicted for cost go first; otherwise the loop below could use up its turns on keys that
    // free nothing.
    m_thumbnailRecency.removeIf([this](const QString &k) { return !m_thumbnails.contains(k); });
    while (m_thumbnails.size() > thumbnailCountLimit && !m_thumbnailRecency.isEmpty())
        m_thumbnails.remove(m_thumbnailRecency.takeFirst());
}

void ClipboardThumbnails::trimThumbnailsToCost(qint64 cost)
{
    m_thumbnailRecency.removeIf([this](const QString &k) { return !m_thumbnails.contains(k); });
    // The index moves on only past an entry that is kept, since a removal brings the next key to
    // the same place. isDetached() is false while a copy elsewhere shares the pixels. When every
    // entry left is shared, the loop ends with the cache still above `cost`.
    for (qsizetype i = 0; i < m_thumbnailRecency.size() && m_thumbnails.totalCost() > cost;) {
        const QString &k = m_thumbnailRecency.at(i);
        // A thumbnail a card holds frees nothing when dropped.
        if (const QImage *image = m_thumbnails.object(k); image && !image->isDetached()) {
            ++i;
            continue;
        }
        // The cache entry goes before the list entry: `k` refers into the list and is no longer
        // valid after removeAt().
        m_thumbnails.remove(k);
        m_thumbnailRecency.removeAt(i);
    }
}

qint64 ClipboardThumbnails::shownThumbnailCost() const
{
    qint64 cost = 0;
    for (const QString &k : std::as_const(m_thumbnailRecency)) {
        if (const QImage *image = m_thumbnails.object(k); image && !image->isDetached())
            cost += thumbnailCost(*image);
    }
    return cost;
}

void ClipboardThumbnails::loadThumbnail(const ClipboardItem &item, int maxPixelSize, QObject *context,
                                        Completion completion)
{
    // Answered at once, before loadThumbnail() returns, as a cache hit is; callers must be ready
    // for both.
    if (!item.imageFileName || m_imagesDirectory.isEmpty()) {
        completion(std::nullopt);
        return;
    }
    const QString thumbnailKey = key(item, maxPixelSize);
    if (const QImage *image = thumbnailHit(thumbnailKey)) {
        // The completion gets its own copy, sharing the pixels, so it may change the cache while
        // it runs.
        completion(*image);
        return;
    }
    auto found = m_pending.find(thumbnailKey);
    if (found != m_pending.end()) {
        found->waiters.append({context, std::move(completion)});
        return;
    }
    Pending pending;
    // Tells apart two loads of one key. If load 1 is cancelled and the key asked for again as load
    // 2, the result of load 1 finds generation 2 in the table and is dropped.
    pending.generation = ++m_generation;
    pending.waiters.append({context, std::move(completion)});
    m_pending.insert(thumbnailKey, pending);
    ++m_decodeCount;

    const QString path = m_imagesDirectory + QLatin1Char('/') + *item.imageFileName;
    const quint64 generation = pending.generation;
    // The reading thread touches only the file and its own result.
    UserFileReads::start(
        this, [path, maxPixelSize](const UserFileReads::Ticket &) { return decodeDownsampledImage(path, maxPixelSize); },
        [this, thumbnailKey, generation](const std::optional<QImage> &image) { finish(thumbnailKey, generation, image); });
}

void ClipboardThumbnails::finish(const QString &thumbnailKey, quint64 generation, const std::optional<QImage> &image)
{
    auto found = m_pending.find(thumbnailKey);
    if (found == m_pending.end() || found->generation != generation)
        return; // cancelled meanwhile
    // The waiters are copied and the entry erased before any completion runs: a completion may
    // request or cancel loads, which would invalidate `found`. A new request for this key then
    // starts afresh and does not join a list already being served.
    const QList<Waiter> waiters = found->waiters;
    m_pending.erase(found);
    if (image) {
        // The insert can evict other entries for cost. The key is then moved to the end of the
        // list, never doubled, and trimThumbnailsToCount() clears out the keys whose images are
        // gone.
        m_thumbnails.insert(thumbnailKey, new QImage(*image), thumbnailCost(*image));
        m_thumbnailRecency.removeOne(thumbnailKey);
        m_thumbnailRecency.append(thumbnailKey);
        trimThumbnailsToCount();
    }
    for (const Waiter &waiter : waiters) {
        // The QPointer is null once its object is destroyed. A waiter that came with a null
        // context is passed over too, so a late answer needs a real context object.
        if (waiter.context && waiter.completion)
            waiter.completion(image);
    }
}

void ClipboardThumbnails::cancelAll()
{
    // Running decodes are not stopped here; finish() finds no entry for their results and drops
    // them, so nothing reaches the cache either.
    m_pending.clear();
}

void ClipboardThumbnails::clearThumbnails()
{
    // Images that cards hold stay valid, as they share the pixels. Loads in flight are kept and
    // fill the cache again when they end.
    m_thumbnails.clear();
    m_thumbnailRecency.clear();
}

void ClipboardThumbnails::forgetImage(const QString &imageFileName)
{
    // With the "#" included, forgetting "a.png" leaves the entries of "a.png2" alone.
    const QString prefix = imageFileName + QLatin1Char('#');
    const auto ofImage = [&prefix](const QString &k) { return k.startsWith(prefix); };
    // keys() returns a separate list, so entries can be removed during the loop.
    for (const QString &k : m_thumbnails.keys()) {
        if (ofImage(k))
            m_thumbnails.remove(k);
    }
    m_thumbnailRecency.removeIf(ofImage);
    m_pending.removeIf([&ofImage](const auto &pending) { return ofImage(pending.key()); });
}

std::optional<QImage> ClipboardThumbnails::decodeDownsampledImage(const QString &path, int maxPixelSize)
{
    // Stored images are PNGs: large ones are read row by row straight to
    // the thumbnail's size (PNGs carry no orientation).
    DownsampledPngReader::Result png = DownsampledPngReader::read(path, maxPixelSize);
    if (png.status == DownsampledPngReader::Status::decoded)
        return std::move(png.image);
    // A failed read is final; only the remaining status goes on to the general picture reader.
    if (png.status == DownsampledPngReader::Status::failed)
        return std::nullopt;
    return PictureFile::readAtMost(path, maxPixelSize, PictureFile::Fit::nearest);
}

namespace ClipboardRelativeAge {

namespace {

// Used by both text() and nextChange(), which must agree on it. A negative age, from a record
// dated after `now`, is below it as well and reads "刚刚".
constexpr double clipboardJustNowSeconds = 45;

// The table must run from the longest unit to the shortest, as both loops stop at the first that
// fits. Months are 30 days and years 365, so 364 days count as 12 months.
struct ClipboardAgeStep {
    double seconds;
    URelativeDateTimeUnit unit;
};
// The largest unit that fits, as the platform's formatter picks it.
constexpr ClipboardAgeStep clipboardAgeSteps[] = {
    {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH}, {7.0 * 86400, UDAT_REL_UNIT_WEEK},
    {86400, UDAT_REL_UNIT_DAY},          {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
    {1, UDAT_REL_UNIT_SECOND},
};

} // namespace

QDateTime nextChange(const QDateTime &createdAt, const QDateTime &now)
{
    const double age = double(createdAt.msecsTo(now)) / 1000.0;
    double next = clipboardJustNowSeconds;
    if (age >= clipboardJustNowSeconds) {
        // The next whole count of the unit shown, or the next larger unit.
        double limit = std::numeric_limits<double>::infinity();
        for (const ClipboardAgeStep &step : clipboardAgeSteps) {
            if (age < step.seconds && step.unit != UDAT_REL_UNIT_SECOND) {
                // Overwritten at each skipped step, so it ends as the length of the unit just
                // above the one shown. At 364 days the next month would come at 390, but the limit
                // brings the change to 365, where years begin.
                limit = step.seconds;
                continue;
            }
            next = std::min((std::floor(age / step.seconds) + 1) * step.seconds, limit);
            break;
        }
    }
    // Counted from the creation time, not from `now`, and rounded up so that the instant never
    // falls before the change.
    return createdAt.addMSecs(qint64(std::ceil(next * 1000)));
}

namespace {

// Made once, on whichever thread asks first (a work thread from prepare(),
// else the main thread); used on the main thread only.
const icu::RelativeDateTimeFormatter *formatter()
{
    // The language makes a second thread wait until this static is built. A failure is kept as
    // null for the life of the process, and text() then uses its own wording.
    static const std::unique_ptr<icu::RelativeDateTimeFormatter> made = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(icu::Locale("zh_CN"), nullptr,
                                                                          UDAT_STYLE_SHORT,
                                                                          UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status))
            formatter.reset();
        return formatter;
    }();
    return made.get();
}

} // namespace

void prepare()
{
    static bool prepared = false;
    // The flag has no lock, which is why this must stay on one thread.
    if (std::exchange(prepared, true))
        return;
    WorkThreads::pool().start([] { formatter(); });
}

QString text(const QDateTime &createdAt, const QDateTime &now)
{
    const double age = double(createdAt.msecsTo(now)) / 1000.0;
    if (age < clipboardJustNowSeconds)
        return QStringLiteral("刚刚");
    const icu::RelativeDateTimeFormatter *formatter = ClipboardRelativeAge::formatter();
    for (const ClipboardAgeStep &step : clipboardAgeSteps) {
        if (age < step.seconds && step.unit != UDAT_REL_UNIT_SECOND)
            continue;
        const double count = std::floor(age / step.seconds);
        if (formatter) {
            UErrorCode status = U_ZERO_ERROR;
            icu::UnicodeString result;
            // A negative number means the past to ICU: 200 seconds give a count of 3, passed as -3
            // minutes. The result's buffer need not end in a null character, so its length is
            // passed along.
            formatter->formatNumeric(-count, step.unit, result, status);
            if (U_SUCCESS(status))
                return QString(reinterpret_cast<const QChar *>(result.getBuffer()), result.length());
        }
        break;
    }
    // Reached when ICU gave no text; counts in minutes whatever the age, so two hours read as 120.
    return QStringLiteral("%1分钟前").arg(qint64(age / 60));
}

} // namespace ClipboardRelativeAge
