#pragma once

#include "status/WeatherSnapshot.h"

#include <QWidget>

class WeatherCardView;

// The weather module's content in its slot: the weather card (location,
// temperature and condition, the animated icon, the felt-temperature and
// humidity chips) fed with the texts computed below; the record's `detail`
// is the hover help of the whole card.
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
    void setAnimating(bool animating);
    WeatherCardView *card() const { return m_card; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    WeatherCardView *m_card = nullptr;
    WeatherSnapshot m_weather;
    bool m_isAnimating = false;
};
