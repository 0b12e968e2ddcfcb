/*
 * Builds and paints the home page grid of widget cards, with an enabled count and a button that
 * opens the ordering sheet. The section makes one card per widget listed in its sources and gives
 * it callbacks that forward to those sources; a toggle is followed by refresh(). That method
 * rereads the sources and pushes the answers into the count, the order button, the cards and an
 * open sheet. A card keeps a plain on/off value for its decisions and an animated one, from 0 to
 * 1, for painting. A change of environment reaches layoutGrid(), which picks one or two columns.
 */
#include "settingswindow/home/HomeWidgetsSection.h"
#include "kit/BoxLayouts.h"
#include "kit/settings/SettingsCardGrid.h"

#include <QEnterEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/AnimatedValue.h"
#include "kit/AppButton.h"
#include "kit/AppMotion.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppSurface.h"
#include "kit/AppSwitch.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/HandCursor.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/OptionCardFill.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "settingswindow/home/HomeModuleOrderSheet.h"
#include "settingswindow/home/HomeModuleStyle.h"

// ---- WidgetSettingsButton ---------------------------------------------------

WidgetSettingsButton::WidgetSettingsButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    HandCursor::install(this);
    // Sets the property for the initial enabled look, because setCardEnabled() returns early when
    // the value is unchanged and would not set it.
    setProperty("quietText", m_cardEnabled);
}

void WidgetSettingsButton::setCardEnabled(bool enabled)
{
    if (m_cardEnabled == enabled)
        return;
    m_cardEnabled = enabled;
    // The accent on its own wash is quiet by design.
    setProperty("quietText", enabled);
    update();
}

QSize WidgetSettingsButton::sizeHint() const
{
    // Must use the same font and the same 9 and 3 offsets as paintEvent(), or the painted text and
    // chevron no longer fit the width asked for. Text 22 wide gives 9 + 22 + 3 + 7 + 9 = 50.
    const QFontMetricsF metrics(AppFonts::font(11, QFont::Medium));
    return {int(std::ceil(9 + metrics.horizontalAdvance(text()) + 3 + 7 + 9)), 23};
}

void WidgetSettingsButton::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The height is fixed at the 23 of sizeHint(), so in a taller widget the capsule stays at the
    // top and does not stretch.
    const QRectF box(0, 0, width(), 23);
    const QColor fill = m_cardEnabled ? withOpacity(AppColor::accentSoft().resolve(style), 0.78)
                                      : AppColor::controlFill().resolve(style);
    painter.fillPath(Painting::capsule(box), fill);
    const QColor ink = m_cardEnabled ? AppColor::accent().resolve(style) : AppColor::textSecondary().resolve(style);
    const QFont font = AppFonts::font(11, QFont::Medium);
    painter.setFont(font);
    painter.setPen(ink);
    // The chevron is placed from the measured text width, so it follows the label directly. Text
    // 22 wide puts its left edge at 9 + 22 + 3 = 34.
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    painter.drawText(QRectF(9, 0, textWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    SymbolRegistry::paint(painter, QRectF(9 + textWidth + 3, (box.height() - 8.5) / 2, 8.5, 8.5),
                          QStringLiteral("chevron.right"), ink);
}

// ---- WidgetOptionCard -------------------------------------------------------

WidgetOptionCard::WidgetOptionCard(SettingsWidget widget, bool enabled, std::function<void()> onToggle,
                                   std::function<void()> onSettings, QWidget *parent)
    : HoverTracking(parent), m_widget(widget), m_enabled(enabled), m_state(new AnimatedValue(enabled ? 1 : 0, this))
{
    // Each step of the animated state repaints the card; paintEvent() reads the value through
    // stateProgress(). The empty qOverload picks the update() that takes no arguments.
    connect(m_state, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    setObjectName(QStringLiteral("widgetOptionCard_%1").arg(SettingsWidgets::rawValue(widget)));
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(64);
    setAccessibleName(HomeWidgetCard::title(widget));
    auto *row = BoxLayouts::row(this, 11, {13, 12, 13, 12});
    // badgeColor() reads m_widget and m_enabled, which the initializer list has already set by
    // this point.
    m_badge = new AppleSettingsIconBadge(SettingsWidgets::icon(widget), badgeColor(), 32);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    auto *texts = BoxLayouts::column(nullptr, 2);
    m_title = new KitTextLabel(HomeWidgetCard::title(widget), {13.5, QFont::DemiBold, false},
                               enabled ? AppColor::textPrimary() : AppColor::textSecondary());
    auto *subtitle = new KitTextLabel(SettingsWidgets::subtitle(widget), {11.5, QFont::Normal, false},
                                      AppColor::textSecondary());
    subtitle->setElideMode(Qt::ElideRight);
    m_title->setElideMode(Qt::ElideRight);
    texts->addWidget(m_title);
    texts->addWidget(subtitle);
    // The stretch of 1 gives spare width to the texts, so the controls stay at the right edge and
    // long titles are elided.
    row->addLayout(texts, 1);
    row->addSpacing(6);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    // A widget without a settings label gets no button. m_settingsButton then stays null, which
    // setCardEnabled() has to check and callers of settingsButton() must expect.
    if (const std::optional<QString> label = HomeWidgetCard::settingsLabel(widget)) {
        m_settingsButton = new WidgetSettingsButton(*label);
        m_settingsButton->setObjectName(QStringLiteral("widgetSettingsButton"));
        m_settingsButton->setCardEnabled(enabled);
        connect(m_settingsButton, &QAbstractButton::clicked, this, [onSettings] {
            if (onSettings)
                onSettings();
        });
        controls->addWidget(m_settingsButton, 0, Qt::AlignVCenter);
    }
    m_switch = new AppSwitch;
    m_switch->setObjectName(QStringLiteral("widgetSwitch"));
    m_switch->setAccessibleName(HomeWidgetCard::title(widget));
    m_switch->setOnWithoutAnimation(enabled);
    // The switch asks for a flip; the shown value comes back from the model.
    connect(m_switch, &QAbstractButton::clicked, this, [this, onToggle] {
        // The click has already flipped the switch, so it is first put back to the known state.
        // onToggle then changes the model, and the section's refresh() brings the new value in
        // through setCardEnabled(). If the model refuses the change, the switch simply stays where
        // it was.
        m_switch->setOnWithoutAnimation(m_enabled);
        if (onToggle)
            onToggle();
    });
    controls->addWidget(m_switch, 0, Qt::AlignVCenter);
    row->addLayout(controls);
}

void WidgetOptionCard::setCardEnabled(bool enabled)
{
    // Compared with the switch itself and ahead of the early return, so a switch out of step is
    // corrected even when m_enabled already matches.
    if (m_switch->isChecked() != enabled)
        m_switch->setChecked(enabled); // flips with the switch's own spring
    if (m_enabled == enabled)
        return;
    // Has to be stored before the badge is recolored below, since badgeColor() chooses by
    // m_enabled.
    m_enabled = enabled;
    // Only the painted fill and border follow this value. The badge, the title and the settings
    // button take their new look at once.
    m_state->set(enabled ? 1 : 0,
                 AppMotion::unlessReduced(AppMotion::settingsStandard(), KitStyle::of(this).reduceMotion));
    m_badge->setColor(badgeColor());
    m_title->setColor(enabled ? AppColor::textPrimary() : AppColor::textSecondary());
    if (m_settingsButton)
        m_settingsButton->setCardEnabled(enabled);
    update();
}

QColor WidgetOptionCard::badgeColor() const
{
    // Disabled cards share one translucent grey. Enabled ones take the accent of their panel
    // module, or the app accent if the widget has no module.
    if (!m_enabled)
        return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.58f);
    if (const std::optional<IslandPanelModule> module = HomeWidgetCard::panelModule(m_widget))
        return HomeModuleStyle::accentColor(*module);
    return AppColor::accent().resolve(this);
}

QColor WidgetOptionCard::baseFill() const
{
    // Follows the target state, not the animation, so during a spring it can differ from the fill
    // being painted.
    return fillFor(m_enabled);
}

double WidgetOptionCard::stateProgress() const
{
    // Clamped because a spring can overshoot its target, and the color and border mixes below
    // expect a share between 0 and 1.
    return std::clamp(m_state->value(), 0.0, 1.0);
}

QColor WidgetOptionCard::fillFor(bool enabled) const
{
    return optionCardFill(KitStyle::of(this), enabled, isHovering());
}

double WidgetOptionCard::borderWidth() const
{
    // These two widths are also the end points of the mix in paintEvent(); change them together.
    if (m_enabled)
        return 0.75;
    return 0.55;
}

void WidgetOptionCard::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Between the off and on looks while the state springs.
    const double t = stateProgress();
    // Both end looks are computed for the current hover state and then blended channel by channel,
    // alpha included. At t = 0.5 each channel is the average of the two.
    const QColor off = fillFor(false);
    const QColor on = fillFor(true);
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    const QColor fill = QColor::fromRgbF(float(mix(off.redF(), on.redF())), float(mix(off.greenF(), on.greenF())),
                                         float(mix(off.blueF(), on.blueF())), float(mix(off.alphaF(), on.alphaF())));
    painter.fillPath(Painting::continuousRoundedRect(box, 11), fill);
    QColor line = AppColor::border().resolve(style);
    // At rest the border opacity runs from 0.6 when off to 1.0 when on, so 0.8 at t = 0.5. While
    // hovered the border color is used unscaled in either state.
    if (!isHovering())
        line = withOpacity(line, mix(0.6, 1.0));
    Painting::strokeInside(painter, box, 11, line, mix(0.55, 0.75));
}

// ---- HomeResponsiveWidgetsSection -------------------------------------------

HomeResponsiveWidgetsSection::HomeResponsiveWidgetsSection(Sources sources, QWidget *parent)
    : QWidget(parent), m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("homeWidgetsSection"));
    auto *column = BoxLayouts::column(this, 8);

    auto *header = BoxLayouts::row(nullptr, 12, {4, 0, 4, 0});
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(7);
    titleRow->addWidget(new KitTextLabel(QStringLiteral("展开卡片"), {13.5, QFont::DemiBold, true},
                                         AppColor::textPrimary()));
    m_count = new KitTextLabel(QString(), {11, QFont::DemiBold, false}, AppColor::textSecondary());
    m_count->setObjectName(QStringLiteral("widgetsCountBadge"));
    // Digits of equal width keep the badge from shifting as the count changes.
    m_count->setMonospacedDigits(true);
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setFixedHeight(19);
    m_count->setContentsMargins(7, 0, 7, 0);
    m_count->setAutoFillBackground(false);
    titleRow->addWidget(m_count, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    auto *description =
        new KitTextLabel(QStringLiteral("开启需要在灵动岛展开面板中显示的模块，开关变化即时同步顶部预览。"),
                         {12, QFont::Normal, true}, AppColor::textSecondary());
    description->setWraps(true);
    titles->addWidget(description);
    header->addLayout(titles, 1);
    header->addSpacing(8);
    m_orderButton = new AppButton(AppButtonRole::secondary, QStringLiteral("调整顺序"));
    m_orderButton->setObjectName(QStringLiteral("widgetsOrderButton"));
    m_orderButton->setSymbol(QStringLiteral("arrow.up.arrow.down"));
    connect(m_orderButton, &QAbstractButton::clicked, this, &HomeResponsiveWidgetsSection::showOrderSheet);
    header->addWidget(m_orderButton, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_grid = new AppSurfaceWidget(AppSurfaceKind::elevated, 13);
    m_grid->setObjectName(QStringLiteral("widgetsGrid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(14, 14, 14, 14);
    m_gridLayout->setSpacing(10);
    // The cards start without a parent and are collected in the order of the sources; layoutGrid()
    // below puts them into the grid.
    for (SettingsWidget widget : m_sources.widgets) {
        auto *card = new WidgetOptionCard(
            widget, m_sources.isWidgetEnabled && m_sources.isWidgetEnabled(widget),
            [this, widget] {
                // The source is changed first and reread afterwards, because refresh() takes the
                // card's new state from isWidgetEnabled. A missing onToggle therefore leaves the
                // card as it was.
                if (m_sources.onToggle)
                    m_sources.onToggle(widget);
                refresh();
            },
            [this, widget] {
                if (m_sources.onSettings)
                    m_sources.onSettings(widget);
            });
        m_cards.append(card);
    }
    column->addWidget(m_grid);
    // m_columns is still 0 here, so this first call cannot take the early return and the cards do
    // get placed.
    layoutGrid();
    refresh();
}

HomeResponsiveWidgetsSection::~HomeResponsiveWidgetsSection()
{
    // The sheet is created with window() and not with this section, so it is deleted here
    // explicitly. The QPointer is null if the sheet has already gone.
    if (m_sheet)
        delete m_sheet.data();
}

void HomeResponsiveWidgetsSection::refresh()
{
    // Source functions may be unset: a missing count reads as 0, a missing module list as empty
    // and a missing enabled test as off.
    const int enabled = m_sources.enabledCount ? m_sources.enabledCount() : 0;
    m_count->setText(QStringLiteral("%1 / %2").arg(enabled).arg(m_sources.widgets.size()));
    const qsizetype modules = m_sources.orderedModules ? m_sources.orderedModules().size() : 0;
    // Ordering needs at least two modules. With fewer, the button is disabled and its tooltip says
    // how to make it available.
    m_orderButton->setEnabled(modules >= 2);
    m_orderButton->setToolTip(modules >= 2 ? QStringLiteral("调整灵动岛展开面板的卡片左右顺序")
                                           : QStringLiteral("启用至少 2 张卡片后可调整顺序"));
    for (WidgetOptionCard *card : std::as_const(m_cards))
        card->setCardEnabled(m_sources.isWidgetEnabled && m_sources.isWidgetEnabled(card->widget()));
    // An open sheet gets the new order here, which is how a move made in the sheet returns to it.
    if (m_sheet && m_sources.orderedModules)
        m_sheet->setOrderedModules(m_sources.orderedModules());
}

QString HomeResponsiveWidgetsSection::countText() const
{
    return m_count->text();
}

int HomeResponsiveWidgetsSection::rowCount() const
{
    // Rounds up: 7 cards in 2 columns give (7 + 2 - 1) / 2 = 4 rows. Before the first layout the
    // column count is 0, and the check avoids dividing by it.
    return m_columns > 0 ? int((m_sources.widgets.size() + m_columns - 1) / m_columns) : 0;
}

QWidget *HomeResponsiveWidgetsSection::cellAt(int row, int column) const
{
    // A position without an item yields null, so callers have to test the result.
    QLayoutItem *item = m_gridLayout->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

void HomeResponsiveWidgetsSection::layoutGrid()
{
    const int columns = SettingsEnvironment::layoutTier(this) == SettingsLayoutTier::compact ? 1 : 2;
    // Environment changes that leave the column count alone end here, without placing the cards
    // again.
    if (columns == m_columns)
        return;
    m_columns = columns;
    // Fillers keep a lone last card one column wide.
    placeSettingsCardsInColumns(*m_gridLayout, QList<QWidget *>(m_cards.begin(), m_cards.end()), m_fillers, columns,
                                QStringLiteral("widgetsGridFiller"));
}

bool HomeResponsiveWidgetsSection::event(QEvent *event)
{
    // The event is still passed on to QWidget afterwards; this is a reaction to it, not a
    // replacement for its handling.
    if (event->type() == KitEnvironment::changeEventType())
        layoutGrid();
    return QWidget::event(event);
}

void HomeResponsiveWidgetsSection::showOrderSheet()
{
    // Allows one sheet at a time. The button is tested too because this method is public and can
    // be called without a click.
    if (m_sheet || !m_orderButton->isEnabled())
        return;
    // The callbacks hold a guarded pointer, since the sheet may outlive the section. They test it
    // again before refresh(), because the move itself could have destroyed the section.
    QPointer<HomeResponsiveWidgetsSection> self(this);
    auto *sheet = new HomeModuleOrderSheet(
        m_sources.orderedModules ? m_sources.orderedModules() : QList<IslandPanelModule>{},
        [self](IslandPanelModule module, IslandPanelModule target) {
            if (self && self->m_sources.onMoveModule)
                self->m_sources.onMoveModule(module, target);
            if (self)
                self->refresh();
        },
        [self](IslandPanelModule module, int step) {
            if (self && self->m_sources.onStepModule)
                self->m_sources.onStepModule(module, step);
            if (self)
                self->refresh();
        },
        52, 6, window());
    // Stored before open() so that refresh() and orderSheet() can reach the sheet from the moment
    // it shows.
    m_sheet = sheet;
    // Closing deletes the sheet, which clears m_sheet and lets the next click open a new one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

HomeModuleOrderSheet *HomeResponsiveWidgetsSection::orderSheet() const
{
    return m_sheet.data();
}
