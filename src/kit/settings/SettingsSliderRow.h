#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "kit/AppColor.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "kit/settings/SettingsRow.h"

class QPainter;
class QRectF;
struct KitStyle;

class AppleSettingsSlider;
class KitTextLabel;

// The small box after a row's slider that shows the value as text (right
// aligned, at least 52 × 22) and gives the slider keyboard focus when
// clicked; it takes the accent look while the slider has focus.
class SettingsSliderValueBox final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSliderValueBox(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setAccented(bool accented);
    bool isAccented() const { return m_accented; }
    KitTextLabel *label() const { return m_label; }

    static QString toolTipText();
    // The box's accented look (soft accent fill, accent outline), shared by
    // the value chips that stand beside a focused slider.
    static void paintAccent(QPainter &painter, const QRectF &box, const KitStyle &style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    KitTextLabel *m_label = nullptr;
    bool m_accented = false;
};

// A settings row whose accessory is the settings slider followed by a value
// box. The slider's track is 140 points wide on a compact page and 176 on
// the others. The value belongs to the caller: `setValue()` shows it; the
// slider's writes are reported by `valueEdited()`. A click on the value box
// focuses the slider (enabled rows only), and the arrow keys then step it.
class SettingsSliderRow final : public SettingsRow {
    Q_OBJECT
public:
    SettingsSliderRow(const QString &icon, const QString &title, const std::optional<QString> &subtitle, double lower,
                      double upper, double step, std::function<QString(double)> valueText, bool isEnabled,
                      bool showsDivider, double value, QWidget *parent = nullptr);

    double value() const;
    void setValue(double value);
    AppleSettingsSlider *slider() const { return m_slider; }
    SettingsSliderValueBox *valueBox() const { return m_valueBox; }
    bool isSliderFocused() const;

    static double trackWidthFor(SettingsLayoutTier tier);

signals:
    void valueEdited(double value);

protected:
    bool event(QEvent *event) override;

private:
    void refreshValueBox();

    AppleSettingsSlider *m_slider = nullptr;
    SettingsSliderValueBox *m_valueBox = nullptr;
    std::function<QString(double)> m_valueText;
};

enum class SettingsStatusTone { neutral, accent, positive, warning };

// A small coloured capsule with an optional symbol and a short text that
// shows a state in one of four tones; 22 high, padded 8 on each side.
class SettingsStatusBadge final : public QWidget {
    Q_OBJECT
public:
    SettingsStatusBadge(const QString &title, const QString &systemImage, SettingsStatusTone tone,
                        QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString systemImage() const { return m_systemImage; }
    SettingsStatusTone tone() const { return m_tone; }
    void setTitle(const QString &title);
    void setTone(SettingsStatusTone tone);

    static DynamicColor foreground(SettingsStatusTone tone);
    static DynamicColor fill(SettingsStatusTone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_systemImage;
    SettingsStatusTone m_tone;
};
