/*
 * Builds a filter field from a painted magnifying glass, a frameless line edit and a clear button
 * on a rounded background. User edits leave through textEdited(), while setText() only changes
 * what is shown; either way the line edit's textChanged shows or hides the clear button. The line
 * edit paints its own text, so this widget resolves the colours and pushes them into the edit's
 * palette, both on events that may change them and before painting.
 */
#include "kit/settings/SettingsFilterField.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/KitEnvironment.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"

namespace {
// The clear button: the symbol alone, no chrome.
class FilterClearButton final : public QAbstractButton {
public:
    explicit FilterClearButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        // ceil(11.5) + 2 = 14, the same sum the field uses for the slot of its magnifying glass.
        const int side = int(std::ceil(SettingsFilterField::symbolSize)) + 2;
        setFixedSize(side, side);
        // Without focus of its own, a click here leaves the keyboard in the line edit.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("清除"));
        HandCursor::install(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolRegistry::paint(painter,
                              SymbolRegistry::boxForPointSize(SettingsFilterField::symbolSize, QRectF(rect()).center()),
                              QStringLiteral("xmark.circle.fill"), AppColor::textTertiary().resolve(this));
    }
};
} // namespace

RoundedBackground::Look SettingsFilterField::standardLook()
{
    return {cornerRadius, AppColor::controlFill(), AppColor::border().opacity(0.8), 0.5, {}};
}

SettingsFilterField::SettingsFilterField(const QString &placeholder, QWidget *parent)
    : RoundedBackground(standardLook(), parent)
{
    setFixedHeight(int(fieldHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    m_row = row;
    // The magnifying glass is painted in the left padding's symbol slot.
    const int symbolSlot = int(std::ceil(symbolSize)) + 2;
    // The left margin is 9 + 14 + 6 = 29, so typed text starts clear of the painted symbol.
    row->setContentsMargins(int(horizontalPadding) + symbolSlot + int(spacing), 0, int(horizontalPadding), 0);
    row->setSpacing(int(spacing));
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setFont(AppFonts::font(textSize, QFont::Normal));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    m_clear = new FilterClearButton(this);
    // The field starts empty and no textChanged has fired yet, so the button is hidden by hand.
    m_clear->hide();
    row->addWidget(m_edit, 1);
    row->addWidget(m_clear);
    // This signal fires for typed and programmatic changes alike, so the button follows setText()
    // too.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_clear->setVisible(!text.isEmpty()); });
    connect(m_edit, &QLineEdit::textEdited, this, &SettingsFilterField::textEdited);
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        // Clearing from code does not emit the edit's textEdited, so the empty text is reported
        // explicitly on the next line.
        m_edit->clear();
        emit textEdited(QString());
    });
    applyTextColors();
}

QString SettingsFilterField::text() const { return m_edit->text(); }

void SettingsFilterField::setText(const QString &text)
{
    // A caller may echo back what was just typed. Setting equal text again would move the cursor
    // to the end and drop the undo history.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void SettingsFilterField::setFieldHeight(double height)
{
    m_height = height;
    setFixedHeight(int(height));
    updateGeometry();
}

void SettingsFilterField::addTrailingWidget(QWidget *widget, int spaceBefore)
{
    // Calls append, so trailing widgets stand in the order they were added.
    m_row->addSpacing(spaceBefore);
    m_row->addWidget(widget);
}

QSize SettingsFilterField::sizeHint() const { return {200, int(m_height)}; }

QSize SettingsFilterField::minimumSizeHint() const { return {120, int(m_height)}; }

void applySettingsFieldTextColors(QLineEdit &edit, const QWidget &surface)
{
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Text, AppColor::textPrimary().resolve(&surface));
    palette.setColor(QPalette::PlaceholderText, AppColor::textTertiary().resolve(&surface));
    // This runs before each paint, so the palette is written only when a colour differs; a write
    // raises a change event and repaints the edit.
    if (palette != edit.palette())
        edit.setPalette(palette);
}

void SettingsFilterField::applyTextColors() { applySettingsFieldTextColors(*m_edit, *this); }

bool SettingsFilterField::event(QEvent *event)
{
    if (event->type() == KitEnvironment::changeEventType() || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::Show)
        applyTextColors();
    return RoundedBackground::event(event);
}

void SettingsFilterField::paintEvent(QPaintEvent *event)
{
    applyTextColors();
    // The background goes first, as the symbol is drawn on top of it.
    RoundedBackground::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double symbolSlot = std::ceil(symbolSize) + 2;
    // The symbol is centred in its slot, at x = 9 + 14 / 2 = 16.
    SymbolRegistry::paint(painter,
                          SymbolRegistry::boxForPointSize(symbolSize,
                                                          QPointF(horizontalPadding + symbolSlot / 2, box.center().y())),
                          QStringLiteral("magnifyingglass"), AppColor::textTertiary().resolve(this));
}
