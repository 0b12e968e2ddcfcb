/*
 * Draws translucent white shapes and text over a dark gradient and builds buttons, a page header,
 * an empty-list note and a page background from them. The painter helpers at the top do the shared
 * drawing. The custom-painted widgets keep their colours, sizes and texts as state and read them
 * in paintEvent(), so changing one means storing it and asking for a repaint. The free functions
 * at the end style text fields, scroll areas and palettes; a scroll area can also get an overlaid
 * bar that shares range and value with its own hidden one.
 */
#include "todo/panel/TodoPanelChrome.h"

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "todo/panel/TodoCardRecords.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

// The opacity is cut to 0..1, so a computed value such as 1.2 gives plain white and a negative one
// gives full transparency.
QColor TodoPanelStyle::white(double opacity)
{
    return whiteColor(qBound(0.0, opacity, 1.0));
}

QFont TodoPanelStyle::font(double size, QFont::Weight weight, bool rounded)
{
    return AppFonts::font(size, weight, rounded ? FontDesign::rounded : FontDesign::standard);
}

void TodoPanelStyle::paintRoundedBackground(QPainter &painter, const QRectF &rect, double radius, double fillOpacity,
                                            double outlineOpacity, double lineWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Painting::continuousRoundedRect(rect, radius), white(fillOpacity));
    painter.setPen(QPen(white(outlineOpacity), lineWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the outline is inset by half its width to stay inside the
    // filled shape. With a line of 0.7 each side moves in by 0.35, and the stroke's outer edge
    // meets the edge of the fill.
    painter.drawPath(Painting::continuousRoundedRect(rect.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2,
                                                                   -lineWidth / 2),
                                                     radius));
    painter.restore();
}

QColor TodoPanelStyle::fieldOutlineColor(bool isActive, const QColor &accent)
{
    return isActive ? withOpacity(accent, 0.45) : white(0.09);
}

// Fill and outline share the 12 radius; the 0.4 inset is half the 0.8 pen. Only the outline
// depends on isActive, the fill stays the same. The brush is not reset here, so the caller's
// painter must come with no brush, or drawPath() would fill the shape with it as well.
void TodoPanelStyle::paintFieldBackground(QPainter &painter, const QRectF &rect, bool isActive, const QColor &accent)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Painting::continuousRoundedRect(rect, 12), white(0.055));
    painter.setPen(QPen(fieldOutlineColor(isActive, accent), 0.8));
    painter.drawPath(Painting::continuousRoundedRect(rect.adjusted(0.4, 0.4, -0.4, -0.4), 12));
    painter.restore();
}

void TodoPanelStyle::paintRowBackground(QPainter &painter, const QRectF &rect)
{
    paintRoundedBackground(painter, rect, 14, 0.045, 0.07, 0.7);
}

// Both gradients run from the top left to the bottom right corner of the rect, so they stretch
// with the page size. The rim passes through a blue tint halfway between two white ends. Its inset
// of 0.45 is half the 0.9 pen, which keeps the whole stroke within the rect.
void TodoPanelStyle::paintGlassBody(QPainter &painter, const QRectF &rect, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(rect.topLeft(), rect.bottomRight());
    fill.setColorAt(0, AppColor::panelBackgroundDark());
    fill.setColorAt(1, QColor::fromRgbF(0.006f, 0.007f, 0.01f));
    painter.fillPath(Painting::continuousRoundedRect(rect, radius), fill);
    QLinearGradient rim(rect.topLeft(), rect.bottomRight());
    rim.setColorAt(0, white(0.2));
    rim.setColorAt(0.5, withOpacity(TodoScheduleCardMetrics::selectedBlue(), 0.24));
    rim.setColorAt(1, white(0.08));
    painter.setPen(QPen(QBrush(rim), 0.9));
    painter.drawPath(Painting::continuousRoundedRect(rect.adjusted(0.45, 0.45, -0.45, -0.45), radius));
    painter.restore();
}

void TodoPanelStyle::drawFittedText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                                    const QColor &color, Qt::Alignment alignment, double minimumScale)
{
    // Only the width takes part in the fitting; the caller must give a rect high enough for one
    // line. Both the font and the text are taken from the result, so what is drawn need not equal
    // the text passed in.
    const FittedText fitted = fitText(text, font, rect.width(), minimumScale);
    painter.save();
    painter.setFont(fitted.font);
    painter.setPen(color);
    painter.drawText(rect, int(alignment | Qt::TextSingleLine), fitted.text);
    painter.restore();
}

// --- TodoPanelButton ---

TodoPanelButton::TodoPanelButton(const QString &text, TodoPanelButtonRole role, const QColor &accent, Size size,
                                 QWidget *parent)
    : QAbstractButton(parent)
    , m_role(role)
    , m_accent(accent)
    , m_size(size)
{
    setText(text);
    // Without a focus policy, a click on the button leaves the keyboard focus where it is, for
    // example in a text field.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(size == Size::regular ? 32 : 26);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    HandCursor::install(this);
    // paintEvent() picks scale and fill from isDown(), so both ends of a press ask for a repaint.
    // update() is overloaded, and qOverload<>() selects the one without arguments.
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void TodoPanelButton::setAccentColor(const QColor &accent)
{
    m_accent = accent;
    update();
}

// The size changes only the secondary and danger fills, which are slightly fainter on the smaller
// button; the primary fill is the accent colour at either size. The pressed variant is derived
// from the finished fill, so it applies to each role alike.
QColor TodoPanelButton::fillColor(TodoPanelButtonRole role, const QColor &accent, Size size, bool pressed)
{
    QColor fill;
    switch (role) {
    case TodoPanelButtonRole::primary:
        fill = withOpacity(accent, 0.72);
        break;
    case TodoPanelButtonRole::secondary:
        fill = TodoPanelStyle::white(size == Size::regular ? 0.075 : 0.07);
        break;
    case TodoPanelButtonRole::danger:
        fill = QColor::fromRgbF(1, 0, 0, size == Size::regular ? 0.34f : 0.30f);
        break;
    }
    return pressed ? withOpacity(fill, 0.72) : fill;
}

// Only a regular primary button gets the brighter label; a small primary one shares the 0.76 of
// the other roles.
QColor TodoPanelButton::labelColor(TodoPanelButtonRole role, Size size)
{
    if (size == Size::regular && role == TodoPanelButtonRole::primary)
        return TodoPanelStyle::white(0.95);
    return TodoPanelStyle::white(0.76);
}

QSize TodoPanelButton::sizeHint() const
{
    // The heights repeat those fixed in the constructor, so change both together. The width of 80
    // is only a starting point, as the horizontal policy is Expanding.
    return {80, m_size == Size::regular ? 32 : 26};
}

void TodoPanelButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown();
    const QRectF r = rect();
    const double scale = pressedScale(pressed);
    // Moving the centre to the origin, scaling and moving back shrinks or grows the button about
    // its middle instead of its top left corner. For an 80 by 32 button the point (40, 16) stays
    // in place; at a scale of 0.9 the corner (0, 0) would land on (4, 1.6).
    painter.translate(r.center());
    painter.scale(scale, scale);
    painter.translate(-r.center());
    // The painter's opacity applies to everything drawn afterwards, so it must be set before the
    // fill to dim both background and label.
    if (!isEnabled())
        painter.setOpacity(0.45);
    painter.fillPath(Painting::continuousRoundedRect(r, m_size == Size::regular ? 11 : 9),
                     fillColor(m_role, m_accent, m_size, pressed));
    const QFont f = m_size == Size::regular ? TodoPanelStyle::font(12, QFont::Bold)
                                            : TodoPanelStyle::font(11, QFont::DemiBold);
    // Four pixels are kept free on each side: a button 80 wide leaves 72 for the label, and longer
    // text goes through the fitting.
    TodoPanelStyle::drawFittedText(painter, r.adjusted(4, 0, -4, 0), text(), f, labelColor(m_role, m_size),
                                   Qt::AlignCenter);
}

// --- TodoSymbolButton ---

TodoSymbolButton::TodoSymbolButton(const QString &symbol, double pointSize, const QColor &color, QSize size,
                                   QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
    , m_color(color)
    , m_size(size)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(size);
    HandCursor::install(this);
}

void TodoSymbolButton::setSymbol(const QString &symbol)
{
    // Setting the symbol already shown costs no repaint, so callers may set it on every refresh.
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void TodoSymbolButton::setBackground(Background shape, const QColor &fill, double radius)
{
    m_background = shape;
    m_fill = fill;
    m_radius = radius;
    update();
}

void TodoSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // The background goes first because the symbol is painted over it. For a shape other than
    // circle or rounded only the symbol is drawn, and m_radius matters only for rounded.
    if (m_background == Background::circle)
        painter.fillPath(Painting::capsule(r), m_fill);
    else if (m_background == Background::rounded)
        painter.fillPath(Painting::continuousRoundedRect(r, m_radius), m_fill);
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(m_pointSize, r.center()), m_symbol, m_color);
}

// --- TodoPanelHeader ---

TodoPanelHeader::TodoPanelHeader(const QString &title, const QString &subtitle, std::function<void()> onClose,
                                 QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new QLabel(title, this);
    // Plain text keeps a title or subtitle that contains markup characters from being read as rich
    // text; it is shown as written.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(TodoPanelStyle::font(14, QFont::Bold));
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(TodoPanelStyle::font(10, QFont::Medium));
    // The label's palette is copied, changed in one role and set back, so its other colours stay
    // as they were.
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, TodoPanelStyle::white(0.92));
    m_title->setPalette(titlePalette);
    QPalette subtitlePalette = m_subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, TodoPanelStyle::white(0.36));
    m_subtitle->setPalette(subtitlePalette);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    // The stretch of 1 gives the texts all the width the close button leaves, and they wrap within
    // it. The button is aligned to the top, so it stays beside the first line when the title takes
    // several.
    row->addLayout(column, 1);
    m_close = new TodoSymbolButton(QStringLiteral("xmark"), 10, TodoPanelStyle::white(0.58), QSize(24, 24), this);
    m_close->setBackground(TodoSymbolButton::Background::circle, TodoPanelStyle::white(0.05));
    row->addWidget(m_close, 0, Qt::AlignTop);
    // The callback is moved into the connection, which lives as long as the header and its button.
    // An empty callback is allowed: the button then does nothing.
    connect(m_close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
}

void TodoPanelHeader::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

QString TodoPanelHeader::title() const
{
    return m_title->text();
}

QString TodoPanelHeader::subtitle() const
{
    return m_subtitle->text();
}

// --- TodoPanelEmptyState ---

TodoPanelEmptyState::TodoPanelEmptyState(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    setMinimumHeight(70);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The note of an empty list stands in for rows: dimmed on purpose.
    setProperty("inactiveText", true);
}

void TodoPanelEmptyState::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void TodoPanelEmptyState::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(TodoPanelStyle::font(12, QFont::DemiBold));
    painter.setPen(TodoPanelStyle::white(0.34));
    // The title wraps to the widget's width and is centred in both directions. It is painted, not
    // laid out, so its length does not change the minimum height of 70.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_title);
}

// --- TodoGlassPage ---

TodoGlassPage::TodoGlassPage(double cornerRadius, int margin, QWidget *parent)
    : QWidget(parent)
    , m_radius(cornerRadius)
{
    // Layouts on the page keep their children inside these margins, while paintEvent() uses the
    // full rect(), so the glass reaches past the content to the widget's edge.
    setContentsMargins(margin, margin, margin, margin);
    // The area outside the rounded corners is never painted, so the widget must not get an opaque
    // background, or the corners would show as a square.
    setAttribute(Qt::WA_TranslucentBackground);
    // Child widgets inherit this palette for the colours they do not set themselves; the header's
    // labels, for example, override WindowText.
    todoApplyDarkPalette(this, TodoScheduleCardMetrics::selectedBlue());
}

void TodoGlassPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TodoPanelStyle::paintGlassBody(painter, rect(), m_radius);
}

// Replaces any style sheet the field had. The selector is the field's own class name, such as
// QLineEdit, so the rule is not passed down to children of other classes. The alpha in rgba() is
// written as a whole number up to 255: an opacity of 0.9 gives 229.5 and is cut to 229. Each arg()
// fills the lowest marker left, so their order must match the numbers.
void todoStyleBareTextField(QWidget *field, double textOpacity, const QColor &accent)
{
    const QColor selection = withOpacity(accent, 0.6);
    field->setStyleSheet(QStringLiteral("%1 { background: transparent; border: none; color: rgba(255,255,255,%2);"
                                        " selection-background-color: rgba(%3,%4,%5,%6); selection-color: white; }")
                             .arg(QString::fromLatin1(field->metaObject()->className()))
                             .arg(int(textOpacity * 255))
                             .arg(selection.red())
                             .arg(selection.green())
                             .arg(selection.blue())
                             .arg(selection.alpha()));
}

QScrollArea *todoPanelScrollArea(QWidget *parent, QWidget *content)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized with the viewport, and with no horizontal bar it has to fit the width
    // by wrapping or shrinking. setWidget() below hands the content over to the scroll area, which
    // deletes it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    todoStyleScrollBar(scroll);
    return scroll;
}

// Replaces the whole style sheet of the area. Its rules also reach descendant scroll bars,
// including one laid over the area later. The handle radius of 3 is half the bar width of 6, which
// rounds its ends fully, and the zero line heights remove the arrow buttons.
void todoStyleScrollBar(QWidget *scrollArea)
{
    scrollArea->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; border: none; }"
        "QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollArea > QWidget#qt_scrollarea_viewport { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 0 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,46); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

namespace {

// A vertical bar laid over the trailing edge of a scroll area, moving with
// the area's own (hidden) bar both ways.
class TodoFloatingScrollBar final : public QScrollBar {
public:
    // The area is the parent: it owns the bar and outlives it, so the plain m_area pointer stays
    // valid while the bar is in use.
    explicit TodoFloatingScrollBar(QScrollArea *area)
        : QScrollBar(Qt::Vertical, area)
        , m_area(area)
    {
        QScrollBar *inner = area->verticalScrollBar();
        connect(inner, &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
            // The range must be taken over before follow(), which decides from this bar's own
            // minimum and maximum whether it is shown.
            setRange(minimum, maximum);
            follow();
        });
        // The two connections do not call each other endlessly, since setValue() emits
        // valueChanged only when the value really changes.
        connect(inner, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
        connect(this, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
        area->installEventFilter(this);
        // The signals report only later changes, so the present state is copied once. The range
        // comes before the value because setValue() clamps: with the default range of 0 to 99, a
        // position of 120 would become 99 and be sent back to the inner bar.
        setRange(inner->minimum(), inner->maximum());
        setValue(inner->value());
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Resizing moves the trailing edge, and a layout request may come with a new size hint or
        // page step. The event is only observed and passed on to the base class.
        if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            follow();
        return QScrollBar::eventFilter(watched, event);
    }

private:
    void follow()
    {
        QScrollBar *inner = m_area->verticalScrollBar();
        setPageStep(inner->pageStep());
        setSingleStep(inner->singleStep());
        // The width comes from the style and is at least 1. In an area 300 wide a bar of 6 sits at
        // x = 294, over the content, taking no width from it.
        const int width = std::max(sizeHint().width(), 1);
        setGeometry(m_area->width() - width, 0, width, m_area->height());
        // Hidden when there is nothing to scroll, that is when minimum and maximum are equal.
        // raise() keeps it above the viewport, which is a sibling and would otherwise be able to
        // cover it.
        setVisible(maximum() > minimum());
        raise();
    }

    QScrollArea *m_area;
};

} // namespace

void todoFloatScrollBar(QScrollArea *scrollArea)
{
    // Switching the area's own bar off only hides it; it still holds the range and value the
    // floating bar follows. Call this once per area, as each call adds another bar, owned by the
    // area.
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new TodoFloatingScrollBar(scrollArea);
}

void todoApplyDarkPalette(QWidget *widget, const QColor &accent)
{
    QPalette p = widget->palette();
    const QColor text = TodoPanelStyle::white(0.9);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, AppColor::panelBackgroundDark());
        p.setColor(group, QPalette::Base, Qt::transparent);
        p.setColor(group, QPalette::AlternateBase, TodoPanelStyle::white(0.04));
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Button, AppColor::sheetDark());
        p.setColor(group, QPalette::PlaceholderText, TodoPanelStyle::white(0.34));
        p.setColor(group, QPalette::Highlight, withOpacity(accent, 0.6));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, QColor::fromRgbF(0.1f, 0.1f, 0.12f));
        p.setColor(group, QPalette::ToolTipText, text);
    }
    widget->setPalette(p);
}
