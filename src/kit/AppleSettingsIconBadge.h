#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

#include "kit/AppColor.h"
#include "kit/Theme.h"

// A white symbol on a small rounded-square tile of one colour, drawn as a
// two-tone vertical gradient derived from that colour, with a fine inner rim
// and a drop shadow. The widget is exactly size × size; the shadow falls
// outside it.
class AppleSettingsIconBadge : public QWidget {
    Q_OBJECT
public:
    struct TonalStops {
        QColor top;
        QColor bottom;
    };

    AppleSettingsIconBadge(const QString &systemName, const DynamicColor &color, double size,
                           std::optional<double> iconSize = std::nullopt, QWidget *parent = nullptr);

    QString systemName() const { return m_systemName; }
    void setSystemName(const QString &name);
    void setColor(const DynamicColor &color);
    double badgeSize() const { return m_size; }
    // The symbol size: `iconSize`, or 0.49 × size.
    double resolvedIconSize() const { return m_iconSize.value_or(0.49 * m_size); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The gradient tones of `color`, from a small process-wide cache (safe
    // from any thread). A colour that cannot be read as sRGB gives itself
    // twice and is not cached.
    static TonalStops resolvedTones(const QColor &color);
    static int tonalCacheCount();
    static void clearTonalCache();
    // The key a colour is cached under: its textual description.
    static QString colorDescription(const QColor &color);

    static double cornerRadius(double size) { return 0.24 * size; }
    // The margin the tile's shadow needs on every side.
    static double offscreenPadding(double size);

    // Draws the tile and symbol into the size × size square at `origin`
    // (the drop shadow included when `withDropShadow`).
    static void paint(QPainter &painter, const QPointF &origin, double size, const QString &systemName,
                      const QColor &color, double iconSize, ColorScheme scheme, bool withDropShadow = true);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_systemName;
    DynamicColor m_color;
    double m_size;
    std::optional<double> m_iconSize;
};
