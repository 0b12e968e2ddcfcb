#pragma once

#include "kit/AppColor.h"

#include <QWidget>

#include <optional>

class AppSurfaceWidget;
class KitTextLabel;
class QVBoxLayout;

// Small pieces the to-do page and its sheets are built from.

// A hairline 0.5 high in one colour, inset on both sides.
class TodoHairline final : public QWidget {
    Q_OBJECT
public:
    explicit TodoHairline(const DynamicColor &color, double leadingInset = 0, double trailingInset = 0,
                          QWidget *parent = nullptr);
    void setColor(const DynamicColor &color);
    const DynamicColor &color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DynamicColor m_color;
    double m_leading;
    double m_trailing;
};

// A symbol drawn at a point size in one colour, centred in its box.
class TodoSymbolView final : public QWidget {
    Q_OBJECT
public:
    TodoSymbolView(const QString &symbol, double pointSize, const DynamicColor &color, QSize box,
                   QWidget *parent = nullptr);
    void setSymbol(const QString &symbol);
    void setColor(const DynamicColor &color);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return m_box; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    double m_pointSize;
    DynamicColor m_color;
    QSize m_box;
};

// A rounded rectangle drawn behind its children: fill, then an inner border.
class TodoRoundedFrame : public QWidget {
    Q_OBJECT
public:
    explicit TodoRoundedFrame(double radius, QWidget *parent = nullptr);
    void setLook(const std::optional<DynamicColor> &fill, const std::optional<DynamicColor> &border,
                 double borderWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
    std::optional<DynamicColor> m_fill;
    std::optional<DynamicColor> m_border;
    double m_borderWidth = 0;
};

namespace TodoSheetParts {
// An elevated card (radius 13) whose content column is padded 14 and
// spaced 10; `layout` receives the column.
AppSurfaceWidget *card(QVBoxLayout **layout, QWidget *parent = nullptr);
// 11.5 semibold tertiary text.
KitTextLabel *caption(const QString &text);
// The sheet's row: an orange symbol tile (28, radius 7.5), the title and an
// optional subtitle, a flexible gap of at least 12, and the accessory.
QWidget *row(const QString &symbol, const QString &title, const QString &subtitle, QWidget *accessory);
// A divider hairline indented 38 from the leading side.
QWidget *divider();
} // namespace TodoSheetParts
