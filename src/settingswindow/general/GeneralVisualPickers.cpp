/*
 * Builds two card pickers and a miniature screen that shows where the island sits. A card paints
 * itself from a tile callback and stored texts and fonts, and its selected flag is set from
 * outside. A click leaves as the picker's chosen signal and changes nothing here, so the owner has
 * to answer with setValue() for the highlight to move. The miniature works the same way: its
 * button runs a callback, and setState() brings the new position in.
 */
#include "settingswindow/general/GeneralVisualPickers.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "island/geometry/IslandShapes.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/KitEnvironment.h"
#include "kit/SchemeColorList.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/settings/DimVeil.h"
#include "kit/Theme.h"

namespace {

QFont preferred(const QWidget *w, double size, QFont::Weight weight)
{
    return AppFonts::font(KitEnvironment::fontPreference(w), size, weight);
}

void drawSymbol(QPainter &p, const QString &name, double size, QPointF center, const QColor &color)
{
    SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(size, center), name, color);
}

} // namespace

// ---- GeneralSelectionCard ---------------------------------------------------

GeneralSelectionCard::GeneralSelectionCard(QSizeF tileSize, TilePainter tile, QWidget *parent)
    : QAbstractButton(parent), m_tileSize(tileSize), m_tile(std::move(tile))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    HandCursor::install(this);
}

void GeneralSelectionCard::setTitle(const QString &title, const QFont &selectedFont, const QFont &idleFont)
{
    m_title = title;
    m_titleSelectedFont = selectedFont;
    m_titleIdleFont = idleFont;
    setAccessibleName(title);
    updateGeometry();
    update();
}

void GeneralSelectionCard::setSubtitle(const QString &subtitle, const QFont &font)
{
    m_subtitle = subtitle;
    m_subtitleFont = font;
    updateGeometry();
    update();
}

// Repaints without a new layout, since sizeHint() does not depend on the flag. A click does not
// call this.
void GeneralSelectionCard::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize GeneralSelectionCard::sizeHint() const
{
    // Measured with the selected title font even when idle, so both states ask for the same
    // height. With a 34 high tile and text no taller than that, the card is 34 + 18 = 52 high.
    const double textHeight =
        QFontMetricsF(m_titleSelectedFont).height() + 2 + QFontMetricsF(m_subtitleFont).height();
    const double height = std::max(m_tileSize.height(), textHeight) + 18;
    // Margin, tile, gap, 120 for text, gap, 16 for the mark, margin: a 34 wide tile gives 206, and
    // 126 in minimumSizeHint(), which leaves 40 for text.
    return {int(11 + m_tileSize.width() + 10 + 120 + 4 + 16 + 11), int(std::ceil(height))};
}

QSize GeneralSelectionCard::minimumSizeHint() const
{
    return {int(11 + m_tileSize.width() + 10 + 40 + 4 + 16 + 11), sizeHint().height()};
}

void GeneralSelectionCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitStyle style = KitStyle::of(this);
    const QRectF r(0, 0, width(), height());
    const QPainterPath shape = Painting::continuousRoundedRect(r, 10);
    if (m_selected) {
        p.fillPath(shape, withOpacity(AppColor::accentSoft().resolve(style), style.isDark() ? 0.72 : 0.62));
        Painting::strokeInside(p, r, 10, withOpacity(AppColor::accent().resolve(style), 0.8), 1.2);
    } else {
        p.fillPath(shape, withOpacity(AppColor::controlFill().resolve(style), 0.5));
        Painting::strokeInside(p, r, 10, withOpacity(AppColor::border().resolve(style), 0.7), 0.65);
    }
    const QRectF tile(11, (height() - m_tileSize.height()) / 2, m_tileSize.width(), m_tileSize.height());
    // The callback must not be empty, since it is called unchecked. It may leave its own font and
    // pen on the painter, as the font tile does, so the text below sets both again.
    m_tile(p, tile, m_selected, this);

    const double markSize = 13.5;
    const QPointF markCenter(width() - 11 - markSize / 2, height() / 2.0);
    if (m_selected)
        drawSymbol(p, QStringLiteral("checkmark.circle.fill"), markSize, markCenter, AppColor::accent().resolve(style));
    else
        drawSymbol(p, QStringLiteral("circle"), markSize, markCenter,
                   withOpacity(AppColor::textTertiary().resolve(style), 0.6));

    // Text runs from the tile to 4 before the mark. At a width of 206 with a 34 wide tile it
    // starts at 55 and ends at 177.5, leaving 122.5. The bound of zero keeps a very narrow card
    // from asking for a negative width.
    const double textX = tile.right() + 10;
    const double textWidth = std::max(0.0, markCenter.x() - markSize / 2 - 4 - textX);
    const QFont titleFont = m_selected ? m_titleSelectedFont : m_titleIdleFont;
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double subtitleHeight = QFontMetricsF(m_subtitleFont).height();
    const double top = (height() - titleHeight - 2 - subtitleHeight) / 2;
    p.setFont(titleFont);
    p.setPen(m_selected ? AppColor::accent().resolve(style) : AppColor::textPrimary().resolve(style));
    p.drawText(QRectF(textX, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(m_title, Qt::ElideRight, textWidth));
    p.setFont(m_subtitleFont);
    p.setPen(AppColor::textSecondary().resolve(style));
    p.drawText(QRectF(textX, top + titleHeight + 2, textWidth, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(m_subtitleFont).elidedText(m_subtitle, Qt::ElideRight, textWidth));
}

// ---- IslandExpansionModeVisualPicker ----------------------------------------

namespace {
// The tile callback outlives this call, so it holds its own copy of the symbol name. It resolves
// colours while painting, so a change of scheme shows at the next repaint; the title fonts are
// fixed here instead.
GeneralSelectionCard *expansionCard(IslandExpansionMode mode, QWidget *parent)
{
    const bool click = mode == IslandExpansionMode::click;
    const QString symbol = click ? QStringLiteral("cursorarrow.click") : QStringLiteral("cursorarrow.motionlines");
    auto *card = new GeneralSelectionCard(
        QSizeF(34, 34),
        [symbol](QPainter &p, const QRectF &box, bool selected, const QWidget *w) {
            const KitStyle style = KitStyle::of(w);
            const QColor fill = selected ? withOpacity(AppColor::accent().resolve(style), style.isDark() ? 0.28 : 0.16)
                                         : AppColor::controlFillHover().resolve(style);
            p.fillPath(Painting::continuousRoundedRect(box, 8), fill);
            drawSymbol(p, symbol, 14, box.center(),
                       selected ? AppColor::accent().resolve(style) : AppColor::textSecondary().resolve(style));
        },
        parent);
    card->setTitle(click ? QStringLiteral("点击展开") : QStringLiteral("悬浮展开"), preferred(parent, 13, QFont::DemiBold),
                   preferred(parent, 13, QFont::Medium));
    card->setSubtitle(click ? QStringLiteral("点击胶囊展开") : QStringLiteral("指针停留自动展开"),
                      preferred(parent, 11, QFont::Normal));
    return card;
}

} // namespace

IslandExpansionModeVisualPicker::IslandExpansionModeVisualPicker(IslandExpansionMode value, bool isEnabled,
                                                                 QWidget *parent)
    : QWidget(parent), m_value(value)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_click = expansionCard(IslandExpansionMode::click, this);
    m_hover = expansionCard(IslandExpansionMode::hover, this);
    row->addWidget(m_click);
    row->addWidget(m_hover);
    connect(m_click, &QAbstractButton::clicked, this, [this] { emit chosen(IslandExpansionMode::click); });
    connect(m_hover, &QAbstractButton::clicked, this, [this] { emit chosen(IslandExpansionMode::hover); });
    // Both cards must exist by now: setValue() writes to them, and a veil made by
    // setPickerEnabled() has to be the later child to be stacked above them.
    setValue(value);
    setPickerEnabled(isEnabled);
}

// Derives both flags from one value, so the cards cannot both be selected. It emits nothing, so
// calling it in answer to chosen() does not loop.
void IslandExpansionModeVisualPicker::setValue(IslandExpansionMode value)
{
    m_value = value;
    m_click->setSelected(value == IslandExpansionMode::click);
    m_hover->setSelected(value == IslandExpansionMode::hover);
}

// The veil exists exactly while the picker is disabled and lies over the cards, which therefore
// need no disabled look of their own. Disabling twice keeps the first veil; enabling without one
// deletes a null pointer, which does nothing.
void IslandExpansionModeVisualPicker::setPickerEnabled(bool enabled)
{
    m_enabled = enabled;
    if (enabled) {
        delete m_veil;
        m_veil = nullptr;
    } else if (!m_veil) {
        m_veil = new DimVeil(this, DimVeil::Pointer::SwallowsPointer);
        m_veil->show();
    }
}

GeneralSelectionCard *IslandExpansionModeVisualPicker::card(IslandExpansionMode mode) const
{
    return mode == IslandExpansionMode::click ? m_click : m_hover;
}

// ---- FontPreferencePickerPreview --------------------------------------------

namespace {
// Unlike expansionCard(), this takes its fonts from the card's own `preference` and not from the
// one in force, so the two faces can be compared whichever is selected.
GeneralSelectionCard *fontCard(AppFontPreference preference, QWidget *parent)
{
    auto *card = new GeneralSelectionCard(
        QSizeF(38, 34),
        [preference](QPainter &p, const QRectF &box, bool selected, const QWidget *w) {
            const KitStyle style = KitStyle::of(w);
            const QColor fill = selected ? withOpacity(AppColor::accent().resolve(style), style.isDark() ? 0.26 : 0.14)
                                         : AppColor::controlFillHover().resolve(style);
            p.fillPath(Painting::continuousRoundedRect(box, 8), fill);
            p.setFont(AppFonts::font(preference, 18, QFont::DemiBold));
            p.setPen(selected ? AppColor::accent().resolve(style) : AppColor::textPrimary().resolve(style));
            p.drawText(box, Qt::AlignCenter, QStringLiteral("Aa"));
        },
        parent);
    // The selected "Aa" in the accent on the accent's wash is quiet by design.
    card->setProperty("quietText", bothSchemes({AppColor::accent()}));
    card->setTitle(preference == AppFontPreference::system ? QStringLiteral("系统字体") : QStringLiteral("圆润字体"),
                   AppFonts::font(preference, 13, QFont::DemiBold), AppFonts::font(preference, 13, QFont::Medium));
    card->setSubtitle(QStringLiteral("灵动岛提醒 24°"), AppFonts::font(preference, 11, QFont::Normal));
    return card;
}
} // namespace

FontPreferencePickerPreview::FontPreferencePickerPreview(AppFontPreference value, QWidget *parent)
    : QWidget(parent), m_value(value)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_system = fontCard(AppFontPreference::system, this);
    m_rounded = fontCard(AppFontPreference::rounded, this);
    row->addWidget(m_system);
    row->addWidget(m_rounded);
    connect(m_system, &QAbstractButton::clicked, this, [this] { emit chosen(AppFontPreference::system); });
    connect(m_rounded, &QAbstractButton::clicked, this, [this] { emit chosen(AppFontPreference::rounded); });
    setValue(value);
}

void FontPreferencePickerPreview::setValue(AppFontPreference value)
{
    m_value = value;
    m_system->setSelected(value == AppFontPreference::system);
    m_rounded->setSelected(value == AppFontPreference::rounded);
}

GeneralSelectionCard *FontPreferencePickerPreview::card(AppFontPreference preference) const
{
    return preference == AppFontPreference::system ? m_system : m_rounded;
}

// ---- DisplayPlacementMiniPreview --------------------------------------------

DisplayPlacementMiniPreview::DisplayPlacementMiniPreview(ScreenCutoutKind kind, double horizontalPosition,
                                                         bool isEnabled, std::function<void()> onResetCenter,
                                                         QWidget *parent)
    : QWidget(parent), m_kind(kind), m_position(horizontalPosition), m_enabled(isEnabled)
{
    setFixedHeight(int(viewHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_center = new AppButton(AppButtonRole::quiet, QStringLiteral("居中"), this);
    m_center->setObjectName(QStringLiteral("placementCenterButton"));
    HandCursor::install(m_center);
    // The lambda keeps a copy of the callback, so whatever that refers to must live as long as the
    // button. An empty callback makes the click do nothing.
    connect(m_center, &QAbstractButton::clicked, this, [onResetCenter] {
        if (onResetCenter)
            onResetCenter();
    });
    setState(kind, horizontalPosition, isEnabled);
}

// The members come first because showsCenterButton() and badgeRect() read them. Visibility is
// settled before placeButton(), which leaves a hidden button alone.
void DisplayPlacementMiniPreview::setState(ScreenCutoutKind kind, double horizontalPosition, bool isEnabled)
{
    m_kind = kind;
    m_position = horizontalPosition;
    m_enabled = isEnabled;
    m_center->setVisible(showsCenterButton());
    placeButton();
    update();
}

// Only a floating island can be moved, so the other kinds offer no button. Being disabled hides it
// too, as the opacity set in paintEvent() does not reach a child widget.
bool DisplayPlacementMiniPreview::showsCenterButton() const
{
    return m_kind == ScreenCutoutKind::none && !isCentered(m_position) && m_enabled;
}

bool DisplayPlacementMiniPreview::isCentered(double horizontalPosition)
{
    return std::abs(horizontalPosition - 0.5) <= 0.005;
}

// The position matters only for a floating island. Values that count as centred read 50%, others
// are rounded to a whole percent: 0.42 gives 42% and 0.506 gives 51%.
QString DisplayPlacementMiniPreview::statusBadgeText(ScreenCutoutKind kind, double horizontalPosition)
{
    switch (kind) {
    case ScreenCutoutKind::classicNotch: return QStringLiteral("经典刘海屏 · 已自动对齐硬件刘海");
    case ScreenCutoutKind::dynamicIslandPill: return QStringLiteral("药丸灵动岛 · 已自动居中对齐顶栏药丸");
    case ScreenCutoutKind::none: break;
    }
    if (isCentered(horizontalPosition))
        return QStringLiteral("顶栏内垂直居中 · 水平 50%");
    return QStringLiteral("顶栏内垂直居中 · 水平 %1%").arg(qint64(std::round(horizontalPosition * 100)));
}

QSizeF DisplayPlacementMiniPreview::islandSize(ScreenCutoutKind kind)
{
    return kind == ScreenCutoutKind::classicNotch ? QSizeF(68, 16) : QSizeF(56, 13);
}

// Maps the position onto the width left after 46 at each side and the island itself. At width 360
// a floating island has 360 - 92 - 56 = 212 to travel, so 0 puts its centre at 74, 0.5 at 180 and
// 1 at 286. Without room to travel it stays at 74.
double DisplayPlacementMiniPreview::islandCenterX(ScreenCutoutKind kind, double horizontalPosition, double width)
{
    const double iw = islandSize(kind).width();
    const double f = kind == ScreenCutoutKind::none ? std::clamp(horizontalPosition, 0.0, 1.0) : 0.5;
    return 46 + iw / 2 + std::max(0.0, width - 92 - iw) * f;
}

// Fits the text, plus 6 and the button when there is one, between paddings of 9. The middle stays
// at 86 - 24 = 62 from the top whatever the height. With the button the badge is at least 3.5 + 16
// + 3.5 = 23 high.
QRectF DisplayPlacementMiniPreview::badgeRect() const
{
    const QFont font = AppFonts::font(9.5, QFont::Medium);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(statusBadgeText(m_kind, m_position));
    const double buttonWidth = showsCenterButton() ? 6 + m_center->sizeHint().width() : 0;
    const double w = 9 + textWidth + buttonWidth + 9;
    const double h = 3.5 + std::max<double>(QFontMetricsF(font).height(), showsCenterButton() ? 16 : 0) + 3.5;
    return {width() / 2.0 - w / 2, viewHeight - 24 - h / 2, w, h};
}

void DisplayPlacementMiniPreview::placeButton()
{
    if (!m_center->isVisible())
        return;
    QFont font = AppFonts::font(9.5, QFont::DemiBold);
    // Set before badgeRect() and the hint below, since both read the button's size hint.
    m_center->setLabelFont(font);
    const QRectF badge = badgeRect();
    const QSize hint = m_center->sizeHint();
    // The cap of 18 keeps the button inside the badge, which is at least 23 high while the button
    // shows.
    const int h = std::min(hint.height(), 18);
    m_center->setGeometry(int(badge.right() - 9 - hint.width()), int(badge.center().y() - h / 2.0), hint.width(), h);
}

void DisplayPlacementMiniPreview::resizeEvent(QResizeEvent *)
{
    placeButton();
}

void DisplayPlacementMiniPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitStyle style = KitStyle::of(this);
    const bool dark = style.isDark();
    // Set before save(), so it still holds for the border drawn after restore(), which drops the
    // clip.
    p.setOpacity(m_enabled ? 1 : 0.45);
    const double w = width();
    const double h = height();
    const QRectF r(0, 0, w, h);
    const QPainterPath clip = Painting::continuousRoundedRect(r, 10);
    p.save();
    p.setClipPath(clip);
    QLinearGradient screen(r.topLeft(), r.bottomRight());
    screen.setColorAt(0, dark ? srgbColor(0.135, 0.145, 0.16) : srgbColor(0.915, 0.922, 0.932));
    screen.setColorAt(1, dark ? srgbColor(0.105, 0.112, 0.124) : srgbColor(0.95, 0.946, 0.938));
    p.fillRect(r, screen);

    const double m = m_kind == ScreenCutoutKind::none ? 16 : 20;
    p.fillRect(QRectF(0, 0, w, m), dark ? blackColor(0.3) : whiteColor(0.68));
    const QColor barInk = dark ? whiteColor(0.45) : blackColor(0.42);
    drawSymbol(p, QStringLiteral("apple.logo"), 7.5, QPointF(10 + 3.75, m / 2), barInk);
    p.setFont(AppFonts::font(7.5, QFont::DemiBold));
    p.setPen(barInk);
    p.drawText(QRectF(10 + 7.5 + 5, 0, 80, m), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("文件管理器"));
    drawSymbol(p, QStringLiteral("battery.100"), 7.5, QPointF(w - 10 - 3.75, m / 2), barInk);
    drawSymbol(p, QStringLiteral("wifi"), 7, QPointF(w - 10 - 7.5 - 5 - 3.5, m / 2), barInk);

    // The centre mark appears only where the position can be chosen, and is stronger once the
    // island is centred. It spans 17 to 21, below the bar, so the island, which ends at 14.5, does
    // not cover it.
    if (m_kind == ScreenCutoutKind::none) {
        p.fillRect(QRectF(w / 2 - 0.5, m + 3 - 2, 1, 4),
                   withOpacity(AppColor::accent().resolve(style), isCentered(m_position) ? 0.55 : 0.25));
    }
    p.fillPath(Painting::capsule(QRectF(w / 2 - 32, h - 6 - 2.5, 64, 5)), dark ? whiteColor(0.16) : blackColor(0.1));

    const QRectF badge = badgeRect();
    p.fillPath(Painting::capsule(badge), dark ? blackColor(0.32) : whiteColor(0.68));
    p.setFont(AppFonts::font(9.5, QFont::Medium));
    p.setPen(dark ? whiteColor(0.58) : blackColor(0.52));
    p.drawText(badge.adjusted(9, 0, -9, 0), Qt::AlignLeft | Qt::AlignVCenter, statusBadgeText(m_kind, m_position));

    // Painted after the bar so that it covers the label where they meet: the label starts at 22.5,
    // and the island's left edge can come as near as 46.
    const QSizeF island = islandSize(m_kind);
    const double cx = islandCenterX(m_kind, m_position, w);
    // A notch hangs from the top edge, so its middle is half its own height, 8. The others sit in
    // the middle of the bar, at 8 when floating and 10 for the pill.
    const double cy = m_kind == ScreenCutoutKind::classicNotch ? island.height() / 2 : m / 2;
    const QRectF islandRect(cx - island.width() / 2, cy - island.height() / 2, island.width(), island.height());
    switch (m_kind) {
    case ScreenCutoutKind::none:
        p.fillPath(Painting::capsule(islandRect), Qt::black);
        Painting::strokeCapsuleInside(p, islandRect, withOpacity(AppColor::accent().resolve(style), 0.85), 0.8);
        break;
    case ScreenCutoutKind::classicNotch: {
        DynamicIslandShape shape;
        shape.shoulderWidth = 6;
        shape.shoulderDepth = 4.5;
        shape.sideInset = 4;
        shape.bottomCornerRadius = 6;
        shape.visibleSize = island;
        p.fillPath(shape.path(islandRect), Qt::black);
        break;
    }
    case ScreenCutoutKind::dynamicIslandPill:
        p.fillPath(Painting::capsule(islandRect), Qt::black);
        Painting::strokeCapsuleInside(p, islandRect, withOpacity(AppColor::accent().resolve(style), 0.75), 0.75);
        p.setBrush(srgbColor(0.25, 0.45, 0.92, 0.75));
        p.setPen(Qt::NoPen);
        p.drawEllipse(islandRect.center(), 2.25, 2.25);
        break;
    }
    p.restore();
    Painting::strokeInside(p, r, 10, withOpacity(AppColor::border().resolve(style), 0.85), 0.65);
}
