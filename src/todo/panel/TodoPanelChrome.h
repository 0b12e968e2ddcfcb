#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPainter;
class QScrollArea;

// The dark-glass look every page of the to-do card's floating panel shares:
// the page header, the empty-state line, field and row backgrounds, two
// button styles and the glass body. The pages always draw in the dark
// scheme: only white, black and red at fixed opacities, the accent colour
// handed to them and the card's selection blue in the glass rim.
namespace TodoPanelStyle {
QColor white(double opacity);
// Rounded design when `rounded`; weights: Bold, DemiBold (semibold), Medium.
QFont font(double size, QFont::Weight weight, bool rounded = true);

// A continuous rounded rectangle filled with white at `fillOpacity` and
// outlined `lineWidth` with white at `outlineOpacity`.
void paintRoundedBackground(QPainter &painter, const QRectF &rect, double radius, double fillOpacity,
                            double outlineOpacity, double lineWidth = 0.7);
// The rounded input field: radius 12, fill white 0.055, 0.8 outline in the
// accent at 0.45 while active, else white 0.09.
void paintFieldBackground(QPainter &painter, const QRectF &rect, bool isActive, const QColor &accent);
QColor fieldOutlineColor(bool isActive, const QColor &accent);
// A list row or settings section: radius 14, fill 0.045, outline 0.07.
void paintRowBackground(QPainter &painter, const QRectF &rect);
// The glass body: a dark diagonal gradient and a 0.9 rim through white 0.2,
// the selection blue at 0.24 and white 0.08. No shadow.
void paintGlassBody(QPainter &painter, const QRectF &rect, double radius);
// A text drawn in one line, shrunk to `minimumScale` and then elided.
void drawFittedText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                    const QColor &color, Qt::Alignment alignment, double minimumScale = 1.0);
} // namespace TodoPanelStyle

enum class TodoPanelButtonRole { primary, secondary, danger };

// The full-size (32 high) and compact (26 high) panel buttons: a rounded
// fill of the role's colour behind a centred label; pressed, the fill's
// opacity is multiplied by 0.72 and the button drawn at 98 %.
class TodoPanelButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { regular, compact };
    TodoPanelButton(const QString &text, TodoPanelButtonRole role, const QColor &accent, Size size,
                    QWidget *parent = nullptr);

    static QColor fillColor(TodoPanelButtonRole role, const QColor &accent, Size size, bool pressed);
    static QColor labelColor(TodoPanelButtonRole role, Size size);
    static double pressedScale(bool pressed) { return pressed ? 0.98 : 1.0; }

    TodoPanelButtonRole role() const { return m_role; }
    void setAccentColor(const QColor &accent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TodoPanelButtonRole m_role;
    QColor m_accent;
    Size m_size;
};

// A painted button showing one symbol over an optional background: the
// header's close button, the calendar chevrons and the like.
class TodoSymbolButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Background { none, circle, rounded };
    TodoSymbolButton(const QString &symbol, double pointSize, const QColor &color, QSize size,
                     QWidget *parent = nullptr);
    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    void setBackground(Background shape, const QColor &fill, double radius = 0);

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    double m_pointSize;
    QColor m_color;
    QSize m_size;
    Background m_background = Background::none;
    QColor m_fill;
    double m_radius = 0;
};

// The page header: title (rounded 14 bold, white 0.92) over subtitle (rounded
// 10 medium, white 0.36), both wrapping, and the close button at the trailing
// end.
class TodoPanelHeader final : public QWidget {
    Q_OBJECT
public:
    TodoPanelHeader(const QString &title, const QString &subtitle, std::function<void()> onClose,
                    QWidget *parent = nullptr);
    void setSubtitle(const QString &subtitle);
    QString title() const;
    QString subtitle() const;
    TodoSymbolButton *closeButton() const { return m_close; }

private:
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    TodoSymbolButton *m_close = nullptr;
};

// The line shown in place of an empty list: centred, at least 70 high.
class TodoPanelEmptyState final : public QWidget {
    Q_OBJECT
public:
    explicit TodoPanelEmptyState(const QString &title, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    QSize sizeHint() const override { return {120, 70}; }
    QSize minimumSizeHint() const override { return {0, 70}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
};

// A page of the panel: its content inset by `margin` on the glass body of
// `cornerRadius`. Transparent outside the body.
class TodoGlassPage : public QWidget {
    Q_OBJECT
public:
    explicit TodoGlassPage(double cornerRadius = 22, int margin = 14, QWidget *parent = nullptr);
    double cornerRadius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
};

// A text field drawn without a background or frame of its own, its text
// white at `textOpacity`, its selection in the accent.
void todoStyleBareTextField(QWidget *field, double textOpacity, const QColor &accent);

// A page's frameless area that scrolls `content` vertically (never
// sideways) under a slim dark bar; nothing in it fills a background. The
// area owns `content`.
QScrollArea *todoPanelScrollArea(QWidget *parent, QWidget *content);
// The slim dark vertical scroll bar of those areas.
void todoStyleScrollBar(QWidget *scrollArea);
// The area's vertical bar floats over the trailing edge of its content
// instead of taking a column of its own, so the rows keep the page's whole
// width; it shows only while there is something to scroll.
void todoFloatScrollBar(QScrollArea *scrollArea);

// Makes a widget draw on the dark scheme whatever the desktop's: a dark
// palette with white text and the accent as highlight.
void todoApplyDarkPalette(QWidget *widget, const QColor &accent);
