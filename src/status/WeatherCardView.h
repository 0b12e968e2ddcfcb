#pragma once

#include "kit/AppFonts.h"
#include "status/WeatherSnapshot.h"

#include <QPointF>
#include <QSizeF>
#include <QVariantList>
#include <QWidget>

class ActivitySpinner;
class QPainter;
class WeatherMainIconView;

// One metric chip of the weather card: a symbol (in a faint circle unless
// narrow) and "label value" on one line that is never shortened.
struct WeatherInfoChipView {
    QString systemName;
    QString label;
    QString value;
    bool isCompact = false;
    bool compactIcon = false;

    double iconWidth() const;
    double idealWidth() const;
    // Draws the chip from `origin` (its leading edge), centred in `height`.
    void paint(QPainter &painter, const QPointF &origin, double height) const;
};

// The weather card of the home row: the place, a large temperature over the
// condition, the animated icon (or a spinner while the weather is being
// located or loaded) and the felt-temperature and humidity chips. It lays
// itself out from the size it is given (compact below 156 × 108) and keeps
// no state beyond what it shows. Texts are drawn as plain text.
class WeatherCardView final : public QWidget {
    Q_OBJECT
public:
    // The measures of one size.
    struct Metrics {
        bool isCompact = false;
        double locationRowHeight = 0;
        double gapBelowLocation = 0;
        double gapAboveMetrics = 0;
        double metricsRowHeight = 0;
        double reserve = 0;
        double mainRowShift = 0;
        double textSpacing = 0;
        double conditionFontSize = 0;
        double temperatureFontSize = 0;
        double mainRowHeight = 0;
        double iconSide = 0;
        QPointF iconShift;
    };
    static Metrics metrics(const QSizeF &size);

    explicit WeatherCardView(QWidget *parent = nullptr);
    ~WeatherCardView() override;

    void setWeather(const WeatherSnapshot &weather, const QString &apparentTemperature, const QString &humidity);
    const WeatherSnapshot &weather() const { return m_weather; }
    void setAnimating(bool animating);
    bool isAnimating() const { return m_animating; }

    // True for a waiting snapshot ("定位中" or "加载中", not live).
    static bool showsSpinner(const WeatherSnapshot &weather);
    // Whether the chips, at this card's width, need their narrow icons.
    bool chipsUseCompactIcons() const;
    // The two chips as laid out now.
    WeatherInfoChipView temperatureChip() const;
    WeatherInfoChipView humidityChip() const;

    WeatherMainIconView *iconView() const { return m_icon; }
    ActivitySpinner *spinner() const { return m_spinner; }
    // Where the icon slot lies (its S × S frame).
    QRectF iconSlot() const;
    // The drawn pieces (the place, temperature, condition, the two chips)
    // for the layout checks of the tests.
    Q_INVOKABLE QVariantList layoutBoxes() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The temperature and the condition, fitted, and their boxes in the
    // main row from `mainTop`.
    struct MainTexts {
        FittedText temperature;
        FittedText condition;
        QRectF temperatureBox;
        QRectF conditionBox;
    };
    MainTexts mainTexts(const Metrics &m, double mainTop, double textWidth) const;
    void layoutIcon();
    void paintMetrics(QPainter &painter, double metricsTop) const;
    WeatherInfoChipView chip(bool temperature, bool compactIcon) const;

    WeatherSnapshot m_weather = WeatherSnapshot::placeholder();
    QString m_apparentTemperature = QStringLiteral("--°");
    QString m_humidity = QStringLiteral("--%");
    bool m_animating = false;
    WeatherMainIconView *m_icon = nullptr;
    ActivitySpinner *m_spinner = nullptr;
};
