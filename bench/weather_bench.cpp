#include "status/WeatherCardView.h"
#include "status/WeatherForecast.h"
#include "status/WeatherIcons.h"
#include "status/WeatherMainIconView.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

const QByteArray kForecast = R"({"latitude":31.23,"current":{"time":"2025-06-16T10:00","temperature_2m":21.5,
    "relative_humidity_2m":60,"apparent_temperature":21.5,"wind_speed_10m":13.7,"weather_code":2},
    "hourly":{"precipitation_probability":[10,35,40,50,20,10,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},
    "daily":{"time":["2025-06-16","2025-06-17","2025-06-18"],"weather_code":[2,61,95],
    "temperature_2m_max":[27.4,25.5,30],"temperature_2m_min":[17.5,-0.5,20.2],
    "precipitation_probability_max":[40,80,20]}})";

// One frame of the card's icon as the user pays for it: the scene of one kind
// at 70 pt on a 2× screen, running (a late phase), into the window's buffer.
void BM_WeatherIconFrame(benchmark::State &state)
{
    const auto kind = WeatherCardIconKind(state.range(0));
    QImage buffer(QSize(140, 140), QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(2);
    double phase = 8.2e8;
    for (auto _ : state) {
        buffer.fill(Qt::transparent);
        QPainter painter(&buffer);
        WeatherIcons::paint(painter, kind, QRectF(0, 0, 70, 70), phase);
        painter.end();
        phase += 1.0 / 24;
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(WeatherIcons::glowCacheCount()) + " glows cached");
}
BENCHMARK(BM_WeatherIconFrame)->DenseRange(0, int(WeatherCardIconKind::unavailable))->ArgName("kind")
    ->Unit(benchmark::kMicrosecond);

// A forecast reply decoded and turned into the snapshot every view reads.
void BM_WeatherDecodeAndMap(benchmark::State &state)
{
    for (auto _ : state) {
        const auto forecast = OpenMeteoForecast::decode(kForecast);
        WeatherSnapshot snapshot = forecast->liveSnapshot();
        benchmark::DoNotOptimize(snapshot.temperature);
    }
}
BENCHMARK(BM_WeatherDecodeAndMap)->Unit(benchmark::kMicrosecond);

// The card at its home-row size showing a live thunderstorm.
void showThunderstorm(WeatherCardView &card)
{
    card.resize(168, 120);
    WeatherSnapshot weather;
    weather.isLive = true;
    weather.temperature = 21.5;
    weather.condition = QStringLiteral("雷雨");
    weather.symbolName = QStringLiteral("cloud.bolt.rain.fill");
    weather.locationName = QStringLiteral("上海市");
    card.setWeather(weather, QStringLiteral("22°"), QStringLiteral("60%"));
}

// The whole card (texts, chips, icon) redrawn at 2×, as when its icon ticks.
void BM_WeatherCardFrame(benchmark::State &state)
{
    WeatherCardView card;
    showThunderstorm(card);
    QImage buffer(card.size() * 2, QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(2);
    for (auto _ : state) {
        buffer.fill(Qt::black);
        card.render(&buffer, {}, {}, QWidget::DrawChildren);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WeatherCardFrame)->Unit(benchmark::kMicrosecond);

// What one tick of a running icon costs: the card repainted under the icon's
// square only (the texts outside it are not drawn again).
void BM_WeatherCardIconTick(benchmark::State &state)
{
    WeatherCardView card;
    showThunderstorm(card);
    const QRect icon = card.iconView()->geometry();
    QImage buffer(icon.size() * 2, QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(2);
    for (auto _ : state) {
        buffer.fill(Qt::black);
        card.render(&buffer, {}, QRegion(icon), QWidget::DrawChildren);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WeatherCardIconTick)->Unit(benchmark::kMicrosecond);

} // namespace
