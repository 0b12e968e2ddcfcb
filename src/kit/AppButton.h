#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <optional>

#include "kit/AppColor.h"
#include "kit/HoverTracking.h"
#include "kit/Theme.h"

class AnimatedValue;

enum class AppButtonRole { primary, secondary, quiet, icon, destructive };

// The colours of one button in one state.
struct AppButtonColors {
    QColor background;
    QColor border;
    QColor shadow;
    QColor label;
};

// The application's button look: a role and a selected state. The colours
// of every role and state, the geometry and the press and disabled dimming.
struct AppButtonStyle {
    AppButtonRole role = AppButtonRole::secondary;
    bool isSelected = false;

    static constexpr double pressedOpacity = 0.82;
    static constexpr double disabledOpacity = 0.45;
    static constexpr double minimumHeight = 28;
    static constexpr double iconMinimumWidth = 28;
    static constexpr double borderWidth = 0.6;
    static constexpr double shadowBlurRadius = 0.8;
    static constexpr double shadowOffsetY = 0.6;
    static constexpr double labelSize = 12.5;

    // Pressed decides first, then selected, then hovered, then idle.
    AppButtonColors colors(bool pressed, bool hovered, ColorScheme scheme) const;
    double cornerRadius() const { return role == AppButtonRole::icon ? 7.0 : 6.5; }
    double horizontalPadding() const { return role == AppButtonRole::icon ? 0.0 : 11.0; }
    // Opacity of the whole button.
    static double opacity(bool pressed, bool enabled)
    {
        return (pressed ? pressedOpacity : 1.0) * (enabled ? 1.0 : disabledOpacity);
    }

    bool operator==(const AppButtonStyle &) const = default;
};

// Two titles laid over each other so that a button keeps the width of the
// wider one when it switches between them; the one not in use is invisible
// and hidden from accessibility.
class StableButtonTitle : public QWidget {
    Q_OBJECT
public:
    StableButtonTitle(const QString &idle, const QString &active, bool isActive = false, QWidget *parent = nullptr);

    QString idle() const { return m_idle; }
    QString active() const { return m_active; }
    bool isActive() const { return m_isActive; }
    QString visibleText() const { return m_isActive ? m_active : m_idle; }
    void setTexts(const QString &idle, const QString &active);
    void setActive(bool active);
    // The label font; by default 12.5 medium in the environment's font design.
    void setFont(const QFont &font);
    void setColor(const DynamicColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The size of both texts laid over each other (one line each).
    static QSizeF sizeFor(const QFont &font, const QString &idle, const QString &active);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QFont effectiveFont() const;

    QString m_idle;
    QString m_active;
    bool m_isActive = false;
    std::optional<QFont> m_font;
    DynamicColor m_color = AppColor::textPrimary();
};

// A button drawn in the application's look: a label (text, optionally after
// a symbol, or two stable titles) on a rounded pill whose colours follow the
// role and the pressed, selected, hovered and disabled states. Pressing dims
// it to 0.82 at once; releasing brings it back with the `instant` spring
// (at once with reduce motion). The whole pill takes clicks.
class AppButton : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    explicit AppButton(AppButtonRole role = AppButtonRole::secondary, const QString &text = {},
                       QWidget *parent = nullptr);
    ~AppButton() override;

    AppButtonStyle buttonStyle() const { return m_style; }
    AppButtonRole role() const { return m_style.role; }
    bool isSelected() const { return m_style.isSelected; }
    void setRole(AppButtonRole role);
    void setSelected(bool selected);

    // A symbol before the text (or alone), at `pointSize`.
    void setSymbol(const QString &name, double pointSize = 12.5);
    QString symbol() const { return m_symbol; }
    void setSpacing(double spacing);

    // Two titles of which one shows; the button is as wide as the wider.
    void setStableTitle(const QString &idle, const QString &active);
    void setTitleActive(bool active);
    bool isTitleActive() const { return m_titleActive; }

    // Replaces the default label font (12.5 medium in the environment's
    // font design).
    void setLabelFont(const QFont &font);
    QFont labelFont() const;
    // Draws the label (symbol and text) in `color` instead of the role's
    // colour; none restores the role's.
    void setLabelColor(const std::optional<DynamicColor> &color);
    std::optional<DynamicColor> labelColor() const { return m_labelColor; }

    // Opacity the button is drawn with now (press and disabled dimming).
    double currentOpacity() const;
    const AnimatedValue &pressOpacity() const { return *m_pressOpacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onDownChanged(bool down);
    QSizeF contentSize() const;
    QRectF pillRect() const;

    AppButtonStyle m_style;
    QString m_symbol;
    double m_symbolSize = 12.5;
    double m_spacing = 5;
    bool m_hasStableTitle = false;
    QString m_idleTitle;
    QString m_activeTitle;
    bool m_titleActive = false;
    std::optional<QFont> m_labelFont;
    std::optional<DynamicColor> m_labelColor;
    AnimatedValue *m_pressOpacity = nullptr;
};
