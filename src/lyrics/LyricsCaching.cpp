/*
 * Builds the key under which lyrics are cached and supplies the cache that keeps nothing. That
 * cache still answers on a later turn through the Scheduler, so callers see the same order of
 * events as with a real one.
 */
#include "lyrics/LyricsCaching.h"

#include "core/text/TextNormalization.h"
#include "foundation/Scheduler.h"

#include <cmath>

QString lyricsCacheKey(const std::optional<QString> &trackID, const QString &title, const QString &artist,
                       const QString &album, double duration)
{
    if (trackID && !trackID->isEmpty())
        return QStringLiteral("lyrics_v2_itunes_") + *trackID;
    QString seconds;
    // Zero, negative, infinite and NaN durations add no part. 215.4 gives "215" and 215.5 gives
    // "216", so small differences in length share a key.
    if (std::isfinite(duration) && duration > 0)
        seconds = QString::number(std::round(duration), 'f', 0);
    const QString parts[] = {QStringLiteral("lyrics_v2"), normalized(title), normalized(artist),
                             normalized(album).trimmed(), seconds};
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept.append(part);
    }
    return kept.join(QLatin1Char('_'));
}

void NoOpLyricsCacheService::get(const QString &, double, QObject *context, GetCompletion completion)
{
    if (!completion)
        return;
    Scheduler::instance().nextTurn(context, [completion] { completion(std::nullopt); });
}

void NoOpLyricsCacheService::set(const QString &, const QString &, const QString &, const QList<LyricLine> &,
                                 QObject *context, std::function<void()> done)
{
    // `done` runs although nothing was stored, so a caller waiting for it goes on.
    if (done)
        Scheduler::instance().nextTurn(context, std::move(done));
}
