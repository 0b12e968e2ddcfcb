#pragma once

#include <QWidget>

#include "kit/AppColor.h"

// A hairline 0.5 high, by default the one between rows of a settings card:
// the divider colour, inset 14 points on each side, at the top of its 1-point
// box. The insets, the colour, the line's top and a fixed line length are
// parameters, so every divider of the interface is this one widget.
class InsetDivider final : public QWidget {
    Q_OBJECT
public:
    explicit InsetDivider(QWidget *parent = nullptr);
    InsetDivider(double leadingInset, double trailingInset, QWidget *parent = nullptr);

    void setColor(const DynamicColor &color);
    const DynamicColor &color() const { return m_color; }
    struct Line {
        double top = 0;         // in the box (0.25 centres a 0.5 line on its pixel row)
        double thickness = 0.5;
        double length = -1;     // from the leading inset; negative: up to the trailing inset
    };
    void setLine(const Line &line);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DynamicColor m_color;
    double m_leading;
    double m_trailing;
    Line m_line;
};
