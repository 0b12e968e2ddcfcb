#pragma once

#include <QAbstractButton>
#include <QColor>

#include "kit/HoverTracking.h"

class AnimatedValue;

// The press effect of the island clipboard page's tiles and buttons: while
// pressed the label is drawn at 84 % opacity and scaled to 0.985 about its
// centre, eased out over 0.12 s.
class ClipboardIslandPressEffect final {
public:
    static constexpr double pressedOpacity = 0.84;
    static constexpr double pressedScale = 0.985;
    static constexpr double duration = 0.12;

    explicit ClipboardIslandPressEffect(QWidget *owner);
    void setPressed(bool pressed);
    // 0 released … 1 pressed, as drawn now.
    double progress() const;
    double opacity() const { return 1 - (1 - pressedOpacity) * progress(); }
    double scale() const { return 1 - (1 - pressedScale) * progress(); }
    // Applies opacity and scale about `rect`'s centre to the painter.
    void apply(QPainter &painter, const QRectF &rect) const;

private:
    AnimatedValue *m_value;
};

// A platform button of the island's clipboard page: hover flag, pointing
// hand, the press effect; subclasses paint the label.
class ClipboardIslandButton : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    explicit ClipboardIslandButton(QWidget *parent = nullptr);
    const ClipboardIslandPressEffect &pressEffect() const { return m_press; }

protected:
    virtual void paintLabel(QPainter &painter, const QRectF &rect) = 0;
    void paintEvent(QPaintEvent *event) override;

private:
    ClipboardIslandPressEffect m_press;
};

// The toolbar's "浮窗" button with the hot key as a key chip.
class ClipboardToolbarPopupButton final : public ClipboardIslandButton {
    Q_OBJECT
public:
    ClipboardToolbarPopupButton(const QString &hotKeyText, double height, QWidget *parent = nullptr);
    void setHotKeyText(const QString &text);
    QString hotKeyText() const { return m_hotKeyText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;

private:
    QString m_hotKeyText;
    double m_height;
};

// The toolbar's "清空" button; `looksEnabled` only changes its colours.
class ClipboardToolbarClearButton final : public ClipboardIslandButton {
    Q_OBJECT
public:
    ClipboardToolbarClearButton(double height, bool looksEnabled, QWidget *parent = nullptr);
    void setLooksEnabled(bool looksEnabled);
    bool looksEnabled() const { return m_looksEnabled; }
    struct Colors {
        QColor content;
        QColor fill;
        QColor border;
    };
    static Colors colors(bool looksEnabled, bool hovering);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;

private:
    double m_height;
    bool m_looksEnabled;
};

// A button of the clear confirmation.
class ClipboardDialogActionButton final : public ClipboardIslandButton {
    Q_OBJECT
public:
    enum class Style { cancel, destructiveSecondary, destructivePrimary };
    struct Colors {
        QColor text;
        QColor fill;
        QColor border;
    };
    static Colors colors(Style style, bool hovering);

    ClipboardDialogActionButton(const QString &title, Style style, QWidget *parent = nullptr);
    Style style() const { return m_style; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;

private:
    Style m_style;
};
