/*
 * Formats a weather snapshot into short texts for a card that fills the widget, with dashes for
 * missing values, and passes on new snapshots and the animation state.
 */
#include "island/views/WeatherModuleContent.h"

#include "status/WeatherCardView.h"

#include <QResizeEvent>
#include <QTextDocument>

#include <cmath>
#include <limits>

namespace {

QString roundedDegrees(const std::optional<double> &value)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("--°");
    // 21.5 gives 22 and -2.5 gives -3. For -0.4 the result is negative zero, which the integer
    // conversion below turns into a plain 0.
    const double rounded = std::round(*value); // halves away from zero
    // Converting a double outside the integer's range is undefined, so huge values show dashes;
    // half the maximum leaves ample room.
    if (std::abs(rounded) > double(std::numeric_limits<qint64>::max() / 2))
        return QStringLiteral("--°");
    return QString::number(qint64(rounded)) + QStringLiteral("°");
}

} // namespace

WeatherModuleContent::WeatherModuleContent(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WeatherModuleContent"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_card = new WeatherCardView(this);
    // setWeather returns early for a snapshot equal to the initial one, so the card must receive
    // that one here.
    m_card->setWeather(m_weather, apparentTemperatureValue(m_weather), humidityText(m_weather));
}

QString WeatherModuleContent::apparentTemperatureValue(const WeatherSnapshot &weather)
{
    return roundedDegrees(weather.apparentTemperature);
}

QString WeatherModuleContent::humidityText(const WeatherSnapshot &weather)
{
    // Only a missing value gives dashes; a humidity of 0 shows as 0%.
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
    // Help text is shown as plain text: anything that looks like markup is escaped.
    setToolTip(Qt::mightBeRichText(weather.detail) ? QStringLiteral("<p>") + weather.detail.toHtmlEscaped()
                                                         + QStringLiteral("</p>")
                                                   : weather.detail);
    m_card->setWeather(weather, apparentTemperatureValue(weather), humidityText(weather));
}

void WeatherModuleContent::setAnimating(bool animating)
{
    m_isAnimating = animating;
    m_card->setAnimating(animating);
}

void WeatherModuleContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // There is no layout, so the card gets its size here.
    m_card->setGeometry(rect());
}
