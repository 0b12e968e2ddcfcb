#pragma once

#include "status/WeatherSnapshot.h"

#include <QWidget>

// The weather card's content in its module slot: location, temperature and
// condition, the weather symbol, and the apparent temperature and humidity
// chips. Drawn here on the kit from the weather record; the texts it shows
// are the ones the expanded island computes below.
class WeatherModuleContent final : public QWidget {
    Q_OBJECT
public:
    explicit WeatherModuleContent(QWidget *parent = nullptr);

    // "--°" without a value (or a value that is not a finite integer
    // range), else the value rounded half away from zero and "°".
    static QString apparentTemperatureValue(const WeatherSnapshot &weather);
    // "--%" without a value, else the whole per cent and "%".
    static QString humidityText(const WeatherSnapshot &weather);
    // The current temperature as the card shows it ("--°" without one).
    static QString temperatureText(const WeatherSnapshot &weather);

    const WeatherSnapshot &weather() const { return m_weather; }
    // Sets the record; its `detail` becomes the tooltip.
    void setWeather(const WeatherSnapshot &weather);
    bool isAnimating() const { return m_isAnimating; }
    void setAnimating(bool animating) { m_isAnimating = animating; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WeatherSnapshot m_weather;
    bool m_isAnimating = false;
};
