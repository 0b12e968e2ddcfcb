#pragma once

#include <QFont>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include "kit/AppColor.h"

// A text drawn with the kit's fonts and appearance-dependent colours: the
// colour is resolved each time it is drawn, and a font that follows the
// user's font choice is rebuilt from the environment when it changes. One
// line (optionally elided) or wrapped onto as many lines as it needs (its
// height then follows its width). The text lies inside the contents margins.
class KitTextLabel : public QWidget {
    Q_OBJECT
public:
    // How the font is made: `size` and `weight`, in the user's chosen design
    // when `followsPreference`, else in the standard design.
    struct FontSpec {
        double size = 13;
        QFont::Weight weight = QFont::Normal;
        bool followsPreference = true;
    };

    KitTextLabel(const QString &text, const FontSpec &font, const DynamicColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const DynamicColor &color);
    const DynamicColor &color() const { return m_color; }
    void setFontSpec(const FontSpec &font);
    const FontSpec &fontSpec() const { return m_fontSpec; }
    // Wraps onto several lines (default: one line).
    void setWraps(bool wraps);
    bool wraps() const { return m_wraps; }
    // One line shortened with an ellipsis where it does not fit.
    void setElideMode(Qt::TextElideMode mode);
    void setAlignment(Qt::Alignment alignment);
    // Digits take the width of the widest digit, so numbers do not jitter.
    void setMonospacedDigits(bool monospaced);

    QFont resolvedFont() const;
    // The natural width of the text on one line.
    double naturalWidth() const;
    // The text as it is shown at the current width (elided or not).
    QString shownText() const;

    // The drawn text as a piece for layout checks: the line shown in the
    // label's rectangle (or the wrapped lines and the height they need).
    Q_INVOKABLE QVariantList layoutBoxes() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    double lineHeight() const;
    // The height of the text alone at a text width of `width`.
    int textHeightForWidth(int width) const;
    void drawMonospacedDigits(QPainter &painter, const QRectF &rect, const QString &text) const;
    double monospacedWidth(const QString &text) const;

    QString m_text;
    FontSpec m_fontSpec;
    DynamicColor m_color;
    bool m_wraps = false;
    Qt::TextElideMode m_elide = Qt::ElideNone;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_monospacedDigits = false;
};
