#pragma once

#include <QWidget>

#include "kit/AppColor.h"

// One symbol of the registry, drawn at a point size in one colour, centred in
// its box. The box is fixed (by default a square one point larger than the
// symbol on each side); `setFixedBox(false)` makes it only the size hint, so a
// layout may stretch it. Mouse events pass through to the widget below.
class SymbolView final : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString &symbol, double pointSize, const DynamicColor &color, QWidget *parent = nullptr);
    SymbolView(const QString &symbol, double pointSize, const DynamicColor &color, QSize box,
               QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    void setColor(const DynamicColor &color);
    const DynamicColor &color() const { return m_color; }
    // The whole symbol faded (0 draws nothing).
    void setSymbolOpacity(double opacity);
    void setFixedBox(bool fixed);
    QSize sizeHint() const override { return m_box; }

    // The default box of a symbol of `pointSize`.
    static QSize boxFor(double pointSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    double m_pointSize;
    DynamicColor m_color;
    QSize m_box;
    double m_opacity = 1;
};
