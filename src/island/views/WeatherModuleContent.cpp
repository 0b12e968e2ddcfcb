#include "island/views/WeatherModuleContent.h"

#include "kit/AppFonts.h"
#include "kit/SymbolRegistry.h"

#include <QPainter>

#include <cmath>
#include <limits>

namespace {

QString roundedDegrees(const std::optional<double> &value)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("--°");
    const double rounded = std::round(*value); // halves away from zero
    if (std::abs(rounded) > double(std::numeric_limits<qint64>::max() / 2))
        return QStringLiteral("--°");
    return QString::number(qint64(rounded)) + QStringLiteral("°");
}

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

} // namespace

WeatherModuleContent::WeatherModuleContent(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WeatherModuleContent"));
    setAttribute(Qt::WA_TranslucentBackground);
}

QString WeatherModuleContent::apparentTemperatureValue(const WeatherSnapshot &weather)
{
    return roundedDegrees(weather.apparentTemperature);
}

QString WeatherModuleContent::humidityText(const WeatherSnapshot &weather)
{
    if (!weather.humidity)
        return QStringLiteral("--%");
    return QString::number(*weather.humidity) + QStringLiteral("%");
}

QString WeatherModuleContent::temperatureText(const WeatherSnapshot &weather)
{
    return roundedDegrees(weather.temperature);
}

void WeatherModuleContent::setWeather(const WeatherSnapshot &weather)
{
    if (m_weather == weather)
        return;
    m_weather = weather;
    setToolTip(weather.detail);
    update();
}

void WeatherModuleContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double w = width();
    const double h = height();
    const bool compact = w < 156 || h < 108;
    const double locationHeight = compact ? 17 : 18;
    const double gapBelow = compact ? 4 : 6;
    const double gapAbove = compact ? 6 : 8;
    const double metricsHeight = compact ? 25 : 27;
    const double reserve = compact ? 3 : 4;
    const double shiftUp = compact ? 2 : 3;
    const double mainHeight = std::max(h - locationHeight - gapBelow - gapAbove - metricsHeight - reserve, 52.0);
    const double temperatureSize = std::min(std::max(mainHeight * 0.72, 36.0), compact ? 42.0 : 48.0);
    const double iconSide = std::min(mainHeight * (compact ? 1.18 : 1.24), w * (compact ? 0.5 : 0.52));

    // Location row.
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10.5, {5.25, locationHeight / 2}),
                          QStringLiteral("location.fill"), white(0.62));
    const FittedText location = fitText(m_weather.locationName, AppFonts::font(10.8, QFont::DemiBold, FontDesign::rounded),
                                        0.64 * w - 16, 0.78);
    painter.setFont(location.font);
    painter.setPen(white(0.76));
    painter.drawText(QRectF(16, 0, 0.64 * w - 16, locationHeight), Qt::AlignLeft | Qt::AlignVCenter, location.text);

    // Main row: temperature over condition, the symbol at the trailing edge.
    const double mainTop = locationHeight + gapBelow - shiftUp;
    const QFont temperatureFont = AppFonts::font(temperatureSize, QFont::Thin, FontDesign::rounded);
    const FittedText temperature = fitText(temperatureText(m_weather), temperatureFont, 0.45 * w, 0.76);
    const FittedText condition =
        fitText(m_weather.condition, AppFonts::font(compact ? 12.2 : 13.4, QFont::DemiBold, FontDesign::rounded),
                0.45 * w, 0.72);
    const QFontMetricsF tm(temperature.font);
    const QFontMetricsF cm(condition.font);
    const double stackHeight = tm.height() + (compact ? 0 : 1) + cm.height();
    double y = mainTop + (mainHeight - stackHeight) / 2;
    painter.setFont(temperature.font);
    painter.setPen(white(0.98));
    painter.drawText(QRectF(0, y, 0.45 * w, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, temperature.text);
    y += tm.height() + (compact ? 0 : 1);
    painter.setFont(condition.font);
    painter.setPen(white(0.58));
    painter.drawText(QRectF(0, y, 0.45 * w, cm.height()), Qt::AlignLeft | Qt::AlignVCenter, condition.text);
    if (!m_weather.symbolName.isEmpty()) {
        const double side = 0.88 * iconSide;
        const QPointF center(w - iconSide / 2 + (compact ? 4 : 5), mainTop + mainHeight / 2 + (compact ? -1 : -2));
        SymbolRegistry::paint(painter, QRectF(center.x() - side / 2, center.y() - side / 2, side, side),
                              m_weather.symbolName, white(0.92));
    }

    // Metrics row: the apparent temperature and the humidity.
    const double metricsTop = h - reserve - metricsHeight;
    const double chipIcon = compact ? 21 : 23;
    auto chip = [&](double x, const QString &symbol, const QString &label, const QString &value, bool alignRight) {
        const QFont labelFont = AppFonts::font(compact ? 9.4 : 10, QFont::Medium, FontDesign::rounded);
        const QFont valueFont = AppFonts::font(compact ? 10.1 : 11.2, QFont::DemiBold, FontDesign::rounded);
        const QString labelText = label + QLatin1Char(' ');
        const double textWidth = QFontMetricsF(labelFont).horizontalAdvance(labelText)
            + QFontMetricsF(valueFont).horizontalAdvance(value);
        const double chipWidth = (compact ? 1 : 2) + chipIcon + (compact ? 3 : 4) + textWidth;
        double left = alignRight ? x - chipWidth : x;
        left += compact ? 1 : 2;
        const QRectF iconRect(left, metricsTop + (metricsHeight - chipIcon) / 2, chipIcon, chipIcon);
        painter.setPen(QPen(white(0.1), 0.8));
        painter.setBrush(white(0.07));
        painter.drawEllipse(iconRect.adjusted(0.4, 0.4, -0.4, -0.4));
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(compact ? 9.5 : 10.5, iconRect.center()), symbol,
                              white(0.82));
        double tx = iconRect.right() + (compact ? 3 : 4);
        painter.setFont(labelFont);
        painter.setPen(white(0.52));
        painter.drawText(QRectF(tx, metricsTop, 200, metricsHeight), Qt::AlignLeft | Qt::AlignVCenter, labelText);
        tx += QFontMetricsF(labelFont).horizontalAdvance(labelText);
        painter.setFont(valueFont);
        painter.setPen(white(0.82));
        painter.drawText(QRectF(tx, metricsTop, 200, metricsHeight), Qt::AlignLeft | Qt::AlignVCenter, value);
    };
    chip(0, QStringLiteral("thermometer.medium"), QStringLiteral("体感"), apparentTemperatureValue(m_weather), false);
    chip(w, QStringLiteral("drop"), QStringLiteral("湿度"), humidityText(m_weather), true);
}
