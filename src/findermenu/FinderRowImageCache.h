#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <functional>

class QPainter;
class QPaintDevice;

// Rows of a list painted once into images aligned to the device's pixels
// and then copied while what they show is unchanged. A row's image is kept
// under its id together with `state` (everything its look depends on) and
// where it falls between device pixels, so a copy lands on the very pixels
// a direct paint would cover; anything else (a new state, another pixel
// phase or scale, a rotated painter) paints the row again.
class FinderRowImageCache {
public:
    // Draws the row `id`: `paint` draws it in the painter's logical
    // coordinates under `local` (applied before the painter's own
    // transform), within `bounds` (logical, before `local`).
    // `metrics` gives the fonts' resolution (the widget painted on).
    void draw(QPainter &painter, const QString &id, const QByteArray &state, const QRectF &bounds,
              const QTransform &local, const QPaintDevice *metrics, const std::function<void(QPainter &)> &paint);
    // Drops the images of rows no longer shown.
    void retainOnly(const std::function<bool(const QString &id)> &keep);
    void clear() { m_entries.clear(); }
    int count() const { return int(m_entries.size()); }
    // How many images were painted since the start (for tests).
    int paintCount() const { return m_paintCount; }

private:
    struct Entry {
        QByteArray key;
        QImage image; // device pixels, pixel ratio 1
    };
    QHash<QString, Entry> m_entries;
    int m_paintCount = 0;
};
