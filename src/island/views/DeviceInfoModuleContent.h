#pragma once

#include "kit/AppFonts.h"
#include "status/DeviceInfoProvider.h"

#include <QColor>
#include <QVariantList>
#include <QWidget>

#include <optional>

class QPainter;

// The device information card's content: processor, memory and disk load
// as three gauge columns, and under them the file manager's glyph with the
// disk's used and total space and a load bar. It keeps no state beyond the
// last snapshot and redraws whenever the provider publishes a new one.
class DeviceInfoModuleContent final : public QWidget {
    Q_OBJECT
public:
    explicit DeviceInfoModuleContent(QWidget *parent = nullptr);

    // Red from 91 %, orange from 81 %, none (the caller's default) up to 80 %.
    static std::optional<QColor> loadColor(int percent);
    // The share of the disk bar that is filled: the percentage clamped to 0…100.
    static double diskFillFraction(int percent);
    // The used and total disk text fitted into `width` (shrinks to 72 %, then cut).
    static FittedText fittedDiskText(const DeviceInfoSnapshot &snapshot, double width);

    // The file manager's glyph into `rect`: the icon theme's file manager
    // icon when there is one, else a drawn glyph.
    static void paintFileManagerGlyph(QPainter &painter, const QRectF &rect);

    const DeviceInfoSnapshot &snapshot() const { return m_snapshot; }
    void setSnapshot(const DeviceInfoSnapshot &snapshot);

    // Where the parts are drawn (for tests and hit checks).
    struct Geometry {
        QRectF gauges[3];
        QRectF glyph;
        QRectF diskText;
        QRectF caption;
        QRectF diskTrack;
        QRectF diskFill;
    };
    Geometry geometry() const;
    // The drawn pieces (each gauge's symbol, value and label, the storage
    // row) for the layout checks of the tests.
    Q_INVOKABLE QVariantList layoutBoxes() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintGauge(QPainter &painter, const QRectF &rect, int percent, const QString &label,
                    const QString &symbol) const;

    DeviceInfoSnapshot m_snapshot;
};
