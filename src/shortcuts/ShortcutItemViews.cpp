/*
 * Draws a shortcut's card, its icon badge and the popup in which another icon is picked, and
 * passes the user's actions on. A picked icon travels from the cell's click through the picker's
 * `chosen` signal to the handler the badge was given, which for a card is one of its callbacks.
 * The views keep the shortcut, preset and slot they were built with: an action reaches the caller,
 * who shows its result by building the views anew. Badge, cell and card test the pointer against
 * the rounded shape they paint, so their cut-off corners do not react.
 */
#include "shortcuts/ShortcutItemViews.h"

#include <QEnterEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "kit/ActivitySpinner.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppSwitch.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/HandCursor.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/settings/KitTextLabel.h"

namespace ShortcutItemLook {
QColor plainBadgeFill(ShortcutIconPreset preset, ColorScheme scheme)
{
    return withOpacity(ShortcutIconPresets::color(preset), scheme == ColorScheme::dark ? 0.20 : 0.13);
}

QColor plainBadgeBorder(ShortcutIconPreset preset, ColorScheme scheme)
{
    return withOpacity(ShortcutIconPresets::color(preset), scheme == ColorScheme::dark ? 0.34 : 0.22);
}

// Pinned is asked first, so a pinned card keeps the same fill under the pointer; hovering changes
// the fill of unpinned cards.
QColor cardFill(bool pinned, bool hovering, ColorScheme scheme)
{
    if (pinned)
        return scheme == ColorScheme::dark ? whiteColor(0.068) : AppColor::solidSurface().resolve(scheme);
    return hovering ? AppColor::controlFillHover().resolve(scheme)
                    : AppColor::controlFill().opacity(0.42).resolve(scheme);
}

QColor cardBorder(bool pinned, bool hovering, ColorScheme scheme)
{
    if (pinned || hovering)
        return AppColor::border().resolve(scheme);
    return AppColor::border().opacity(0.6).resolve(scheme);
}

// The first case that applies wins: the slot number, then the notice that no slot is free, then
// the shortcut's own detail, with a general word when that is empty. A pinned shortcut thus shows
// its slot even when `canPin` is false.
QString statusText(const ShortcutItem &shortcut, std::optional<int> slotNumber, bool canPin)
{
    if (slotNumber)
        return QStringLiteral("槽位 ") + QString::number(*slotNumber);
    if (!canPin)
        return QStringLiteral("席位已满");
    return shortcut.detailText.isEmpty() ? QStringLiteral("快捷指令") : shortcut.detailText;
}
} // namespace ShortcutItemLook

namespace {
// One preset of the picker: its badge and title in a 48 × 50 cell.
class PickerCell final : public QAbstractButton {
public:
    PickerCell(ShortcutIconPreset preset, bool selected, QWidget *parent)
        : QAbstractButton(parent)
        , m_preset(preset)
        , m_selected(selected)
    {
        setFixedSize(48, 50);
        setText(ShortcutIconPresets::title(preset));
        setAccessibleName(text());
        HandCursor::install(this);
        // The selected title's accent on its own wash is quiet by design.
        setProperty("quietText", selected);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = KitStyle::of(this).colorScheme;
        const QRectF box = rect();
        painter.fillPath(Painting::continuousRoundedRect(box, 8),
                         m_selected ? AppColor::accentSoft().resolve(scheme)
                                    : AppColor::controlFill().opacity(0.6).resolve(scheme));
        if (m_selected)
            Painting::strokeInside(painter, box, 8, AppColor::accentBorder().resolve(scheme), 1);
        const QFont font = AppFonts::font(10, m_selected ? QFont::DemiBold : QFont::Medium);
        const double textHeight = QFontMetricsF(font).height();
        // Badge (28), gap (4) and title are centred as one block. With a title 12 high, top = (50
        // - 44) / 2 = 3, and the title starts at 3 + 32 = 35.
        const double top = (box.height() - (28 + 4 + textHeight)) / 2;
        AppleSettingsIconBadge::paint(painter, QPointF((box.width() - 28) / 2, top), 28,
                                      ShortcutIconPresets::symbolName(m_preset), ShortcutIconPresets::color(m_preset),
                                      0.49 * 28, scheme, false);
        painter.setFont(font);
        painter.setPen(m_selected ? AppColor::accent().resolve(scheme) : AppColor::textSecondary().resolve(scheme));
        painter.drawText(QRectF(0, top + 32, box.width(), textHeight), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

    // Same shape and radius as the painted cell; a change to one belongs in the other.
    bool hitButton(const QPoint &pos) const override
    {
        return Painting::continuousRoundedRect(rect(), 8).contains(pos);
    }

private:
    ShortcutIconPreset m_preset;
    bool m_selected;
};
} // namespace

ShortcutIconPicker::ShortcutIconPicker(ShortcutIconPreset selected, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_selected(selected)
{
    setObjectName(QStringLiteral("shortcutIconPicker"));
    // The popup deletes itself once closed, whether by a choice or by a click outside it, and its
    // cells go with it as its children.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(new KitTextLabel(QStringLiteral("选择图标样式"), {12, QFont::DemiBold, false},
                                       AppColor::textPrimary()));
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    const auto presets = ShortcutIconPresets::allCases();
    for (int index = 0; index < presets.size(); ++index) {
        const ShortcutIconPreset preset = presets[index];
        auto *cell = new PickerCell(preset, preset == selected, this);
        connect(cell, &QAbstractButton::clicked, this, [this, preset] {
            // Reported before closing. The handler may destroy the badge that opened this picker;
            // the badge's destructor then merely schedules the picker's deletion, so `close()`
            // still has an object to work on.
            Q_EMIT chosen(preset);
            close();
        });
        // Four to a row: index 5 (sliders) goes to row 1, column 1.
        grid->addWidget(cell, index / 4, index % 4);
        m_cells.append(cell);
    }
    layout->addLayout(grid);
}

void ShortcutIconPicker::showBelow(QWidget *anchor)
{
    // Sizes the popup before it is shown, because the centring below needs its final width.
    adjustSize();
    const QPoint bottom = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    QPoint origin(bottom.x() - width() / 2, bottom.y() + 4);
    if (const QScreen *screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps 4 pixels free at both sides: for an area from 0 to 1919 and a width of 250, x
        // stays within 4 and 1665. The inner `max` is for a popup too wide for the screen:
        // `std::clamp` needs its upper bound not to lie below the lower one, and the popup then
        // starts at the left.
        origin.setX(std::clamp(origin.x(), area.left() + 4, std::max(area.left() + 4, area.right() - width() - 4)));
    }
    move(origin);
    show();
    raise();
    activateWindow();
}

void ShortcutIconPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = KitStyle::of(this).colorScheme;
    painter.fillRect(rect(), AppColor::elevatedSurface().resolve(scheme));
    painter.setPen(QPen(AppColor::border().resolve(scheme), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

ShortcutIconBadgeButton::ShortcutIconBadgeButton(ShortcutIconPreset preset, bool isEmphasized, double size,
                                                 SelectHandler onSelect, QWidget *parent)
    : QAbstractButton(parent)
    , m_preset(preset)
    , m_emphasized(isEmphasized)
    , m_size(size)
    , m_onSelect(std::move(onSelect))
{
    setToolTip(QStringLiteral("点击切换指令图标样式").toHtmlEscaped());
    setAccessibleName(ShortcutIconPresets::title(preset));
    HandCursor::install(this);
    connect(this, &QAbstractButton::clicked, this, &ShortcutIconBadgeButton::togglePicker);
}

// The picker is created without a parent, so it would outlive the badge. `deleteLater` instead of
// `delete`, because this destructor may run inside the picker's own `chosen` signal.
ShortcutIconBadgeButton::~ShortcutIconBadgeButton()
{
    if (m_picker)
        m_picker->deleteLater();
}

QSize ShortcutIconBadgeButton::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 31.5 asks for 32.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void ShortcutIconBadgeButton::togglePicker()
{
    // A picker still open is closed instead of a second one being opened. This depends on
    // `m_picker` reading as null once the picker has deleted itself.
    if (m_picker) {
        m_picker->close();
        return;
    }
    auto *picker = new ShortcutIconPicker(m_preset);
    // Without a parent the picker has no widget to take its appearance from, so the badge's scheme
    // is handed over before it is shown.
    KitEnvironment::of(picker).setColorScheme(KitStyle::of(this).colorScheme);
    // The handler may rebuild the caller's views (this badge among them),
    // so it gets a copy and runs after the picker has reported.
    connect(picker, &ShortcutIconPicker::chosen, this, [handler = m_onSelect](ShortcutIconPreset preset) {
        // An empty handler leaves the choice without effect. `m_preset` is not changed here
        // either: the badge shows the new icon when the caller builds it again.
        if (handler)
            handler(preset);
    });
    m_picker = picker;
    picker->showBelow(this);
}

// Lightens the badge's own painting and nothing else; the card uses it to dim the badge along with
// its texts.
void ShortcutIconBadgeButton::setDrawnOpacity(double opacity)
{
    m_drawnOpacity = opacity;
    update();
}

void ShortcutIconBadgeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_drawnOpacity);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = KitStyle::of(this).colorScheme;
    // Centred when the widget is larger than the badge: a size of 32 in a width of 40 starts at x
    // = 4. `hitButton` computes the same box, so the two must change together.
    const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    const QString symbol = ShortcutIconPresets::symbolName(m_preset);
    const QColor color = ShortcutIconPresets::color(m_preset);
    // An emphasized badge is painted by the shared settings badge. The plain one is put together
    // below: a faint wash of the tint, a thin border, and the symbol in the full tint.
    if (m_emphasized) {
        AppleSettingsIconBadge::paint(painter, box.topLeft(), m_size, symbol, color, 0.49 * m_size, scheme, false);
        return;
    }
    const double radius = ShortcutItemLook::badgeCornerRadius(m_size);
    painter.fillPath(Painting::continuousRoundedRect(box, radius), ShortcutItemLook::plainBadgeFill(m_preset, scheme));
    Painting::strokeInside(painter, box, radius, ShortcutItemLook::plainBadgeBorder(m_preset, scheme), 0.6);
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(m_size * 0.52, box.center()), symbol, color);
}

bool ShortcutIconBadgeButton::hitButton(const QPoint &pos) const
{
    const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    return Painting::continuousRoundedRect(box, ShortcutItemLook::badgeCornerRadius(m_size)).contains(pos);
}

ShortcutItemCard::ShortcutItemCard(const ShortcutItem &shortcut, ShortcutIconPreset iconPreset,
                                   std::optional<int> slotNumber, bool isRunning, bool canPin, Callbacks callbacks,
                                   QWidget *parent)
    : QWidget(parent)
    , m_shortcut(shortcut)
    , m_slotNumber(slotNumber)
    , m_canPin(canPin)
    , m_callbacks(std::move(callbacks))
{
    // Pinned here means having a slot number. The shortcut's own `isPinnedToIsland` sets the
    // switch alone, so the caller has to keep the two in agreement.
    const bool pinned = slotNumber.has_value();
    // Qt sends the hover events that `event()` handles only to widgets with this attribute.
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(60);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 11, 12, 11);
    layout->setSpacing(10);
    // Taken from the member, because the `callbacks` parameter has already been moved from in the
    // initializer list.
    m_badge = new ShortcutIconBadgeButton(iconPreset, pinned, 32, m_callbacks.onSelectIcon);
    layout->addWidget(m_badge);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A card that cannot be pinned is dimmed: its fill, badge and texts are
    // drawn lighter (a graphics effect here broke the page's own painting).
    const double dim = ShortcutItemLook::cardOpacity(pinned, canPin);
    auto *name = new KitTextLabel(shortcut.name, {13, pinned ? QFont::DemiBold : QFont::Medium, false},
                                  AppColor::textPrimary().opacity(dim));
    name->setElideMode(Qt::ElideRight);
    name->setObjectName(QStringLiteral("shortcutName"));
    // `statusText()` reads the shortcut, the slot and `m_canPin`, which the initializer list has
    // set by now.
    auto *status = new KitTextLabel(statusText(), {11, pinned ? QFont::Medium : QFont::Normal, false},
                                    (pinned ? AppColor::accent() : AppColor::textTertiary()).opacity(dim));
    status->setElideMode(Qt::ElideRight);
    status->setObjectName(QStringLiteral("shortcutStatus"));
    // "席位已满": the card cannot be pinned, its status is dimmed with it.
    if (!pinned && !canPin)
        status->setProperty("inactiveText", true);
    texts->addWidget(name);
    texts->addWidget(status);
    layout->addLayout(texts, 1);
    layout->addSpacing(6);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    m_run = new AppButton(AppButtonRole::icon);
    m_run->setFixedSize(26, 26);
    m_run->setObjectName(QStringLiteral("shortcutRun"));
    // A running shortcut shows a spinner inside the button in place of the play symbol. The button
    // is disabled below for as long as this card stands, so a second run has to wait until the
    // caller builds a new card.
    if (isRunning) {
        auto *spinnerLayout = new QHBoxLayout(m_run);
        spinnerLayout->setContentsMargins(0, 0, 0, 0);
        auto *spinner = new ActivitySpinner;
        m_spinner = spinner;
        spinner->setScale(0.66);
        spinner->setRunning(true);
        spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    } else {
        m_run->setSymbol(QStringLiteral("play.fill"), 10);
    }
    m_run->setEnabled(shortcut.canRun && !isRunning);
    m_run->setToolTip(QString(QStringLiteral("运行“") + shortcut.name + QStringLiteral("”")).toHtmlEscaped());
    connect(m_run, &AppButton::clicked, this, [this] {
        if (m_callbacks.onRun)
            m_callbacks.onRun();
    });
    controls->addWidget(m_run);

    m_pin = new AppSwitch;
    m_pin->setObjectName(QStringLiteral("shortcutPin"));
    m_pin->setAccessibleName(shortcut.name);
    m_pin->setOnWithoutAnimation(shortcut.isPinnedToIsland);
    // Holds for both directions: with `canPin` false a pinned card could not be switched off
    // either, so a caller that allows unpinning passes true for it.
    m_pin->setEnabled(canPin);
    connect(m_pin, &AppSwitch::clicked, this, [this](bool on) {
        // The switch shows the caller's state, not its own: back to the
        // shortcut's value until the caller rebuilds the card.
        m_pin->setOnWithoutAnimation(m_shortcut.isPinnedToIsland);
        // Called last, with nothing of the card touched afterwards, as the caller may rebuild the
        // cards from within it. `on` still holds the state the user asked for, although the switch
        // has been set back.
        if (m_callbacks.onSetPinned)
            m_callbacks.onSetPinned(on);
    });
    controls->addWidget(m_pin);
    layout->addLayout(controls);

    m_badge->setDrawnOpacity(dim);
}

QString ShortcutItemCard::statusText() const
{
    return ShortcutItemLook::statusText(m_shortcut, m_slotNumber, m_canPin);
}

void ShortcutItemCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = KitStyle::of(this).colorScheme;
    const bool pinned = isPinned();
    const QRectF box = rect();
    // The spinner follows the card's appearance (set only on a change: the
    // spinner's repaint also repaints the card below it).
    if (const QColor spinnerColor = AppColor::textSecondary().resolve(scheme); m_spinner && m_spinnerColor != spinnerColor) {
        m_spinnerColor = spinnerColor;
        m_spinner->setColor(spinnerColor);
    }
    // This opacity reaches the card's fill and border but not its child widgets, which is why the
    // constructor dims the texts and the badge separately.
    painter.setOpacity(ShortcutItemLook::cardOpacity(pinned, m_canPin));
    painter.fillPath(Painting::continuousRoundedRect(box, 10), ShortcutItemLook::cardFill(pinned, m_hovering, scheme));
    Painting::strokeInside(painter, box, 10, ShortcutItemLook::cardBorder(pinned, m_hovering, scheme),
                           ShortcutItemLook::cardBorderWidth(pinned));
}

bool ShortcutItemCard::hitTest(const QPointF &pos) const
{
    return Painting::continuousRoundedRect(QRectF(rect()), 10).contains(pos);
}

void ShortcutItemCard::setHovering(bool hovering)
{
    // Hover moves arrive with each step of the pointer; repainting is left to real changes.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

bool ShortcutItemCard::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    // Moves are tested like the entry, because the pointer can cross a rounded corner, and so
    // enter or leave the shape, while staying within the widget's rectangle.
    case QEvent::HoverMove:
        setHovering(hitTest(static_cast<QHoverEvent *>(event)->position()));
        break;
    case QEvent::HoverLeave:
        setHovering(false);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void ShortcutItemCard::mousePressEvent(QMouseEvent *event)
{
    // A press in a corner outside the shape is left unaccepted and goes on to the parent widget,
    // as if the card were not there. Release follows the same rule.
    event->setAccepted(hitTest(event->position()));
}

void ShortcutItemCard::mouseReleaseEvent(QMouseEvent *event)
{
    event->setAccepted(hitTest(event->position()));
}

// The second press of a double click arrives here instead of in `mousePressEvent`, so it needs the
// same test.
void ShortcutItemCard::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->setAccepted(hitTest(event->position()));
}
