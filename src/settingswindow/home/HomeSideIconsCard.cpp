/*
 * Draws and runs the settings card where the icons for both ends of a collapsed capsule are
 * picked. The icons live in the editor model and the switch in the settings; the card itself keeps
 * the edited side and the chosen category. Clicks on the stage, bar, pills and tiles arrive as
 * signals at card methods, which write the model or change that state and then call refresh() to
 * push the outcome into the child widgets. A category change rebuilds the grid first, because
 * refresh() marks the tiles that exist at that moment. Springs held in AnimatedValue objects ease
 * the changes and request repaints.
 */
#include "settingswindow/home/HomeSideIconsCard.h"

#include <QDateTime>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/settings/IslandSettings.h"
#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/AppMotion.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsRow.h"
#include "settingswindow/SettingsEditorModel.h"
#include "status/SideStatusIcons.h"

using Icon = SettingsHomeSideIcon;

namespace {

// As the kit's mixColor, past either end too (a spring that overshoots).
QColor mixUnclamped(const QColor &a, const QColor &b, double t)
{
    // Plain linear steps with no clamp: from 0.2 to 0.6 at t = 1.1 gives 0.64. The callers here
    // pass a progress already held to 0 … 1, so the alpha stays between the two given alphas.
    const auto mix = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// A click's change springs with settingsQuick, at once with reduce motion.
Animation quick(const QWidget *widget)
{
    // The style is read at the moment of the change, so a switch of reduce motion applies from the
    // next click on.
    return AppMotion::unlessReduced(AppMotion::settingsQuick(), KitStyle::of(widget).reduceMotion);
}

// Makes a spring value that belongs to `owner` and schedules a repaint of it on each change. The
// paint code only reads the current value, so without this connection a running spring would not
// show. The owner deletes the value, so callers keep a plain pointer.
AnimatedValue *repainting(QWidget *owner, double initial)
{
    auto *value = new AnimatedValue(initial, owner);
    QObject::connect(value, &AnimatedValue::changed, owner, qOverload<>(&QWidget::update));
    return value;
}

QString sampleSymbol(Icon icon, const SideStatusContext &context)
{
    // `none` has no status symbol to look up, so it is answered here and does not reach
    // SideIcons::icon().
    return icon == Icon::none ? QStringLiteral("nosign") : SideIcons::icon(icon, context);
}

// Gives the example line for an icon. Network and clock return fixed samples, so their text does
// not vary with traffic or time; the default branch asks for the status at the current time. The
// result is a snapshot: a tile keeps the string it was built with, while the stage calls this
// again on each paint.
QString sampleText(Icon icon, const SideStatusContext &context)
{
    switch (icon) {
    case Icon::none: return QStringLiteral("不显示");
    case Icon::network: return QStringLiteral("↓ 9 KB/s");
    case Icon::clock: return QStringLiteral("14:30");
    default: return SideIcons::statusText(icon, QDateTime::currentDateTime(), context);
    }
}

QFont digitsFont(double size, QFont::Weight weight)
{
    // The desktop fonts draw their digits at one width already.
    return AppFonts::font(size, weight);
}

// The swap and clear pills of the status row.
class StagePillButton final : public QAbstractButton {
public:
    StagePillButton(const QString &symbol, const QString &text, const QString &tip, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_symbol(symbol)
    {
        setText(text);
        setToolTip(tip);
        setAccessibleName(text);
        HandCursor::install(this);
    }
    QSize sizeHint() const override
    {
        // The sum follows the layout in paintEvent(): 9 margin, 10 symbol, 4 gap, the text, 9
        // margin. A text 44.2 wide gives 76.2, rounded up to 77 so that the last glyph is not cut.
        // Change these numbers together with the text start of 23 (9 + 10 + 4) below.
        return {int(std::ceil(9 + 10 + 4 + QFontMetricsF(AppFonts::font(11, QFont::Medium)).horizontalAdvance(text()) + 9)),
                24};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KitStyle style = KitStyle::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, width(), 24);
        painter.fillPath(Painting::capsule(box), AppColor::solidSurface().resolve(style));
        Painting::strokeCapsuleInside(painter, box, AppColor::border().resolve(style), 0.6);
        // A disabled pill differs by its ink alone; the symbol and the text share it, while the
        // fill and the border stay the same.
        const QColor ink = isEnabled() ? AppColor::textSecondary().resolve(style) : AppColor::textDisabled().resolve(style);
        SymbolRegistry::paint(painter, QRectF(9, 7, 10, 10), m_symbol, ink);
        painter.setFont(AppFonts::font(11, QFont::Medium));
        painter.setPen(ink);
        painter.drawText(QRectF(23, 0, width() - 23, 24), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
};

} // namespace

// ---- HomeSideOptionTile -----------------------------------------------------

HomeSideOptionTile::HomeSideOptionTile(Icon item, QString iconName, QString sampleText, QWidget *parent)
    : HoverTracking(parent), m_item(item), m_iconName(std::move(iconName)), m_sample(std::move(sampleText))
{
    setAccessibleName(SideIcons::title(item));
    setMinimumHeight(50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    HandCursor::install(this);
    m_selection = repainting(this, 0);
}

// The spring may run past its target, so the value is clamped here. This keeps the border width
// within 0.65 … 1.15 and the mixed alphas between their two ends.
double HomeSideOptionTile::selectionProgress() const
{
    return std::clamp(m_selection->value(), 0.0, 1.0);
}

// Takes the tile's two marks from the card's refresh(). The spring must be started before
// m_selected is overwritten, since the old value tells whether the selection changed.
void HomeSideOptionTile::setMarks(bool selected, bool onOppositeSide)
{
    // The first call jumps to its state, so the chosen tile of a newly built grid appears selected
    // at once. Later calls spring, and only when the selection differs; a repeat with the same
    // state leaves a running spring alone.
    if (!m_marked) {
        m_marked = true;
        m_selection->setWithoutAnimation(selected ? 1 : 0);
    } else if (selected != m_selected) {
        m_selection->set(selected ? 1 : 0, quick(this));
    }
    // Also reached on a first call with both marks off, which needs no repaint because it matches
    // the initial members.
    if (selected == m_selected && onOppositeSide == m_opposite)
        return;
    m_selected = selected;
    m_opposite = onOppositeSide;
    update();
}

// Fill, border and badge follow the spring, while the check mark, the title weight and the text
// colours switch at once with m_selected. The trailing mark is laid out before the text because it
// decides how much width the text has left.
void HomeSideOptionTile::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    const bool dark = style.isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QColor fill;
    QColor line;
    if (isHovering()) {
        fill = AppColor::controlFillHover().resolve(style);
        line = AppColor::border().resolve(style);
    } else {
        fill = withOpacity(AppColor::controlFill().resolve(style), dark ? 0.55 : 0.38);
        line = withOpacity(AppColor::border().resolve(style), 0.65);
    }
    // The selected look, as far as its spring has come.
    const double t = selectionProgress();
    // The mix starts from the hover or rest colours picked above, so hovering still shows during
    // the spring but has no effect on fill and border once t reaches 1.
    fill = mixUnclamped(fill, withOpacity(AppColor::accentSoft().resolve(style), dark ? 0.85 : 0.72), t);
    line = mixUnclamped(line, withOpacity(AppColor::accent().resolve(style), 0.75), t);
    // Halfway, at t = 0.5, the border is 0.65 + 0.25 = 0.9 wide and the badge opacity is 0.23 in
    // dark or 0.15 in light.
    const double lineWidth = 0.65 + (1.15 - 0.65) * t;
    const double badgeOpacity = dark ? 0.18 + 0.10 * t : 0.12 + 0.06 * t;
    painter.fillPath(Painting::continuousRoundedRect(box, 10), fill);
    Painting::strokeInside(painter, box, 10, line, lineWidth);

    const bool none = m_item == Icon::none;
    const QColor accent = none ? QColor(Qt::gray) : SideIcons::accentColor(m_item);
    const QRectF badge(10, (box.height() - 28) / 2, 28, 28);
    painter.fillPath(Painting::continuousRoundedRect(badge, 7.5), withOpacity(accent, badgeOpacity));
    SymbolRegistry::paint(painter, badge.adjusted(6.75, 6.75, -6.75, -6.75), m_iconName,
                          none ? AppColor::textTertiary().resolve(style) : accent);

    // `right` is the edge the text may reach, moved left by whichever mark is drawn. At the hinted
    // width of 150 it starts at 140; a check takes 13 plus a gap of 6 and leaves 121. The check
    // has priority, so a tile never draws both marks.
    double right = box.right() - 10;
    if (m_selected) {
        SymbolRegistry::paint(painter, QRectF(right - 13, box.center().y() - 6.5, 13, 13),
                              QStringLiteral("checkmark.circle.fill"), AppColor::accent().resolve(style));
        right -= 13 + 6;
    } else if (m_opposite) {
        const QFont font = AppFonts::font(9.5, QFont::DemiBold);
        const double w = QFontMetricsF(font).horizontalAdvance(QStringLiteral("对侧")) + 10;
        const QRectF mark(right - w, box.center().y() - 8, w, 16);
        painter.fillPath(Painting::capsule(mark), AppColor::controlFillHover().resolve(style));
        painter.setFont(font);
        painter.setPen(AppColor::textSecondary().resolve(style));
        painter.drawText(mark, Qt::AlignCenter, QStringLiteral("对侧"));
        right -= w + 6;
    }
    const double x = badge.right() + 9;
    // With that check the text runs from 47 (badge end 38 plus 9) to 121, thus 74 wide. A very
    // narrow tile would give a negative width, which is raised to 0; longer texts are elided.
    const double textWidth = std::max(0.0, right - x);
    const QFont titleFont = AppFonts::font(12, m_selected ? QFont::DemiBold : QFont::Medium);
    const QFont sampleFont = digitsFont(10.5, QFont::Medium);
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(sampleFont);
    // Title and sample are centred as one block with 2 px between them, so the block stays in the
    // middle when the bold title has another line height.
    const double top = box.center().y() - (tm.height() + 2 + sm.height()) / 2;
    painter.setFont(titleFont);
    painter.setPen(m_selected ? AppColor::accent().resolve(style) : AppColor::textPrimary().resolve(style));
    painter.drawText(QRectF(x, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     tm.elidedText(SideIcons::title(m_item), Qt::ElideRight, textWidth));
    painter.setFont(sampleFont);
    painter.setPen(m_selected ? withOpacity(AppColor::accent().resolve(style), 0.8)
                              : AppColor::textTertiary().resolve(style));
    painter.drawText(QRectF(x, top + tm.height() + 2, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     sm.elidedText(m_sample, Qt::ElideRight, textWidth));
}

// ---- HomeSideCapsuleStage ---------------------------------------------------

HomeSideCapsuleStage::HomeSideCapsuleStage(const SideStatusContext &context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    m_activeMotion = repainting(this, 0);
    setFixedHeight(46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    HandCursor::install(this);
}

// Stores what the next paint shows and moves the edited look to the active wing. The first call
// places it without motion; later ones spring only if the side changed, so a mere change of icon
// does not restart the motion. m_active must be compared before it is overwritten.
void HomeSideCapsuleStage::setState(Icon left, Icon right, HomeSideSlot active)
{
    m_left = left;
    m_right = right;
    const double progress = active == HomeSideSlot::right ? 1 : 0;
    if (!m_hasState)
        m_activeMotion->setWithoutAnimation(progress);
    else if (active != m_active)
        m_activeMotion->set(progress, quick(this));
    m_hasState = true;
    m_active = active;
    setAccessibleDescription(QStringLiteral("左侧状态：%1，右侧状态：%2")
                                 .arg(SideIcons::title(left), SideIcons::title(right)));
    update();
}

double HomeSideCapsuleStage::activeProgress() const
{
    return std::clamp(m_activeMotion->value(), 0.0, 1.0);
}

// The capsule is at most 500 wide and centred in the widget: at a width of 620 it starts at x =
// 60. Painting and hit testing both go through this rectangle, so they agree at any width.
QRectF HomeSideCapsuleStage::capsuleRect() const
{
    const double w = std::min<double>(width(), 500);
    return {(width() - w) / 2, 0, w, 46};
}

// Splits the inset capsule into two equal wings around a gap of 56, the camera's 44 plus 6 on each
// side. At a width of 500 the inner width is 490 and each wing (490 - 56) / 2 = 217: the left
// spans 5 … 222, the right 278 … 495.
QRectF HomeSideCapsuleStage::wingRect(HomeSideSlot slot) const
{
    const QRectF inner = capsuleRect().adjusted(5, 5, -5, -5);
    const double camera = 44 + 12;
    const double wing = (inner.width() - camera) / 2;
    return slot == HomeSideSlot::left ? QRectF(inner.left(), inner.top(), wing, 36)
                                      : QRectF(inner.right() - wing, inner.top(), wing, 36);
}

// Draws one wing as an icon beside two lines of text. The block hugs the outer end of the capsule,
// so the right wing is aligned to the right, but its icon still stands to the left of its text.
void HomeSideCapsuleStage::paintWing(QPainter &painter, HomeSideSlot slot, Icon icon) const
{
    const KitStyle style = KitStyle::of(this);
    const QRectF box = wingRect(slot);
    const bool active = slot == m_active;
    const bool left = slot == HomeSideSlot::left;
    const QColor accent = AppColor::accent().resolve(style);
    // How much of the edited look this wing has, as far as its spring has come.
    const double a = left ? 1 - activeProgress() : activeProgress();
    painter.fillPath(Painting::capsule(box), mixUnclamped(whiteColor(0.05), withOpacity(accent, 0.24), a));
    Painting::strokeCapsuleInside(painter, box, mixUnclamped(whiteColor(0.08), withOpacity(accent, 0.95), a),
                                  0.6 + 0.6 * a);
    const bool none = icon == Icon::none;
    const QFont sampleFont = digitsFont(11.5, QFont::DemiBold);
    const QFont captionFont = AppFonts::font(9.5, QFont::Medium);
    const QString sample = none ? (left ? QStringLiteral("左侧空") : QStringLiteral("右侧空")) : sampleText(icon, m_context);
    const QString caption = (left ? QStringLiteral("左侧 · ") : QStringLiteral("右侧 · ")) +
                            (none ? QStringLiteral("无") : SideIcons::title(icon));
    const QFontMetricsF sm(sampleFont);
    const QFontMetricsF cm(captionFont);
    // The text takes the wider of its two lines, limited to what the wing has left after 12 px of
    // padding at either end, the 17 px icon slot and the 7 px gap. A wing of 217 leaves 169. The
    // inner max keeps the limit from going negative in a narrow wing.
    const double textWidth = std::min(std::max(sm.horizontalAdvance(sample), cm.horizontalAdvance(caption)),
                                      std::max(0.0, box.width() - 24 - 17 - 7));
    const double contentWidth = 17 + 7 + textWidth;
    const double x0 = left ? box.left() + 12 : box.right() - 12 - contentWidth;
    // The symbol of 14.5 sits in the middle of its 17 px slot, hence the offset of 1.25.
    SymbolRegistry::paint(painter, QRectF(x0 + 1.25, box.center().y() - 7.25, 14.5, 14.5), sampleSymbol(icon, m_context),
                          none ? whiteColor(0.4) : SideIcons::accentColor(icon));
    const double tx = x0 + 17 + 7;
    const double top = box.center().y() - (sm.height() + 0.5 + cm.height()) / 2;
    const Qt::Alignment align = (left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    painter.setFont(sampleFont);
    painter.setPen(whiteColor(none ? 0.45 : 0.94));
    painter.drawText(QRectF(tx, top, textWidth, sm.height()), align, sm.elidedText(sample, Qt::ElideRight, textWidth));
    painter.setFont(captionFont);
    painter.setPen(active ? srgbColor(0.5, 0.78, 1.0) : whiteColor(0.48));
    painter.drawText(QRectF(tx, top + sm.height() + 0.5, textWidth, cm.height()), align,
                     cm.elidedText(caption, Qt::ElideRight, textWidth));
}

// Paints from back to front: shadow, body, border, the two wings, then the camera over the gap.
// The body has the same dark colour in both themes, which is why the parts on it use fixed whites
// in place of theme text colours; the theme changes only the shadow and the upper edge light.
void HomeSideCapsuleStage::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    const bool dark = style.isDark();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The body stops 2.5 px above the widget's bottom edge, which leaves room for the shadow that
    // is offset 2 px downwards.
    const QRectF capsule = capsuleRect().adjusted(0.5, 0.5, -0.5, -2.5);
    Painting::Shadow shadow;
    shadow.color = blackColor(dark ? 0.32 : 0.14);
    shadow.blurRadius = 6;
    shadow.offset = {0, 2};
    Painting::drawShadow(painter, capsule, capsule.height() / 2, shadow);
    painter.fillPath(Painting::capsule(capsule), srgbColor(0.045, 0.05, 0.062));
    Painting::strokeCapsuleInside(painter, capsule,
                                  Painting::verticalGradient(capsule, whiteColor(dark ? 0.18 : 0.28),
                                                             whiteColor(0.06)),
                                  0.85);
    paintWing(painter, HomeSideSlot::left, m_left);
    paintWing(painter, HomeSideSlot::right, m_right);
    // Centred on the rectangle the wings are cut from and not on the slightly shorter body above,
    // so the camera lines up with the wings at y = 23.
    const QPointF c = capsuleRect().adjusted(5, 5, -5, -5).center();
    painter.fillPath(Painting::capsule(QRectF(c.x() - 22, c.y() - 9, 44, 18)), whiteColor(0.05));
    painter.setPen(QPen(whiteColor(0.14), 0.6));
    painter.setBrush(srgbColor(0.09, 0.10, 0.13));
    painter.drawEllipse(QRectF(c.x() - 5.2, c.y() - 5.2, 10.4, 10.4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(srgbColor(0.22, 0.36, 0.66, 0.55));
    painter.drawEllipse(QRectF(c.x() - 1.2 - 2, c.y() - 1.2 - 2, 4, 4));
}

// Tests the release point against the rounded wing shapes, so the camera gap and the corners
// outside a wing's curve emit nothing. The stage does not change its own state; the card receives
// the signal and comes back through setState().
void HomeSideCapsuleStage::mouseReleaseEvent(QMouseEvent *event)
{
    for (HomeSideSlot slot : {HomeSideSlot::left, HomeSideSlot::right}) {
        if (Painting::capsule(wingRect(slot)).contains(event->position())) {
            emit wingClicked(slot);
            return;
        }
    }
}

// ---- HomeSideCategoryBar ----------------------------------------------------

HomeSideCategoryBar::HomeSideCategoryBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(30);
    HandCursor::install(this);
    m_pillX = repainting(this, 0);
    m_pillWidth = repainting(this, 0);
}

// The pill can be met in mid-slide, and a spring that undershoots could push its width below 0, so
// the width is held at 0 or more. Its height of 25 leaves 2.5 px above and below in the 30 px bar.
QRectF HomeSideCategoryBar::selectionRect() const
{
    return {m_pillX->value(), 2.5, std::max(0.0, m_pillWidth->value()), 25};
}

// Records the filter and the edited icon and sends the pill to the selected button. `moved` has to
// be worked out before m_selected changes.
void HomeSideCategoryBar::setState(HomeSideIconCategory selected, Icon edited)
{
    const bool moved = selected != m_selected;
    m_selected = selected;
    m_edited = edited;
    const QRectF target = buttonRect(selected);
    // The first call, and later ones with the same category, put the pill straight onto the newly
    // measured button. Only a new category makes it slide, with position and width moving
    // together.
    if (!m_hasState || !moved) {
        m_pillX->setWithoutAnimation(target.x());
        m_pillWidth->setWithoutAnimation(target.width());
    } else {
        m_pillX->set(target.x(), quick(this));
        m_pillWidth->set(target.width(), quick(this));
    }
    m_hasState = true;
    update();
}

// Room for the dot (4 gap + 4.5 dot) is reserved whether or not it shows, so the buttons do not
// shift when the edited icon changes. A title 23 wide gives 51.5, or 43 for `all`, which has no
// dot.
double HomeSideCategoryBar::buttonWidth(HomeSideIconCategory category) const
{
    const double text = QFontMetricsF(AppFonts::font(11.5, QFont::DemiBold)).horizontalAdvance(
        HomeSideIconCatalog::title(category));
    return 10 + text + (category == HomeSideIconCategory::all ? 0 : 4 + 4.5) + 10;
}

// Walks the row from its 2.5 margin and adds up the widths with 3 px between buttons: if the first
// is 51.5 wide, the second starts at 57. Painting, hit testing, the pill and the size hint share
// this method. A category that is not in the list yields an empty rectangle.
QRectF HomeSideCategoryBar::buttonRect(HomeSideIconCategory category) const
{
    double x = 2.5;
    for (HomeSideIconCategory c : HomeSideIconCatalog::allCategories()) {
        const double w = buttonWidth(c);
        if (c == category)
            return {x, 2.5, w, 25};
        x += w + 3;
    }
    return {};
}

QSize HomeSideCategoryBar::sizeHint() const
{
    // Takes the right edge of `all` as the end of the row, so `all` has to stay last in
    // allCategories(); a category after it would fall outside the track.
    return {int(std::ceil(buttonRect(HomeSideIconCategory::all).right() + 2.5)), 30};
}

void HomeSideCategoryBar::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track uses the hinted width and not width(), so it ends with the buttons even if a
    // layout makes the widget wider.
    painter.fillPath(Painting::capsule(QRectF(0, 0, sizeHint().width(), 30)), AppColor::controlFill().resolve(style));
    const QFont font = AppFonts::font(11.5, QFont::DemiBold);
    painter.setFont(font);
    // The selected pill slides under the titles.
    const QRectF pill = selectionRect();
    // Both pill springs start at 0, so no pill is drawn before the first setState().
    if (pill.width() > 0) {
        painter.fillPath(Painting::capsule(pill), AppColor::solidSurface().resolve(style));
        Painting::strokeCapsuleInside(painter, pill, withOpacity(AppColor::border().resolve(style), 0.85), 0.6);
    }
    for (HomeSideIconCategory category : HomeSideIconCatalog::allCategories()) {
        const QRectF box = buttonRect(category);
        const bool selected = category == m_selected;
        // The pen must be set anew in each round: drawing a dot leaves it at NoPen, and the next
        // title would then not appear.
        painter.setPen(selected ? AppColor::textPrimary().resolve(style) : AppColor::textSecondary().resolve(style));
        const QString title = HomeSideIconCatalog::title(category);
        const double tw = QFontMetricsF(font).horizontalAdvance(title);
        painter.drawText(QRectF(box.left() + 10, box.top(), tw + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         title);
        if (HomeSideIconCatalog::showsDot(category, m_selected, m_edited)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColor::accent().resolve(style));
            painter.drawEllipse(QRectF(box.left() + 10 + tw + 4, box.center().y() - 2.25, 4.5, 4.5));
        }
    }
}

// A release in the 3 px between two buttons, or beyond the last one, matches no rectangle and
// emits nothing.
void HomeSideCategoryBar::mouseReleaseEvent(QMouseEvent *event)
{
    for (HomeSideIconCategory category : HomeSideIconCatalog::allCategories()) {
        if (buttonRect(category).contains(event->position())) {
            emit categoryClicked(category);
            return;
        }
    }
}

// ---- HomeResponsiveSideIconsCard --------------------------------------------

QString HomeResponsiveSideIconsCard::footerText(bool on)
{
    // Static because the constructor needs the text for its base class, before the card's own
    // members exist.
    return on ? QStringLiteral("点击胶囊左/右翼切换编辑席位，选择下方状态项后实时同步顶部预览。")
              : QStringLiteral("关闭后，灵动岛收起时仅保持简洁纯净的胶囊形态。");
}

HomeResponsiveSideIconsCard::HomeResponsiveSideIconsCard(IslandSettings &settings, SettingsEditorModel &model,
                                                         const SideStatusContext &context, QWidget *parent)
    : SettingsSectionCard(QStringLiteral("收起状态图标"),
                          QStringLiteral("点选胶囊左右两侧席位，为灵动岛收起态配置常驻状态信息。"),
                          footerText(settings.general().showCustomCompactIcons()), parent),
      m_settings(settings), m_model(model), m_context(context)
{
    setObjectName(QStringLiteral("homeSideIconsCard"));
    m_toggleRow = new AppSettingsToggleRow(QString(), QStringLiteral("显示左右侧状态"),
                                           QStringLiteral("在灵动岛收起态两侧常驻显示天气、电量、网速或系统状态"),
                                           true, false, settings.general().showCustomCompactIcons());
    // The row writes the setting, and the setting's change signal leads to applySwitch(). A change
    // raised from elsewhere takes the same way, so row, editor and footer follow the stored value.
    connect(m_toggleRow, &AppSettingsToggleRow::toggled, &m_settings.general(), &GeneralSettings::setShowCustomCompactIcons);
    connect(&m_settings.general(), &GeneralSettings::showCustomCompactIconsChanged, this,
            &HomeResponsiveSideIconsCard::applySwitch);
    addRow(m_toggleRow);
    m_divider = new QWidget;
    m_divider->setObjectName(QStringLiteral("sideIconsDivider"));
    m_divider->setFixedHeight(1);
    m_divider->setAttribute(Qt::WA_StyledBackground, false);
    // The divider, the dot and the stage box are plain widgets; this card paints them in
    // eventFilter(). Without the filter they would lack their line, dot and background.
    m_divider->installEventFilter(this);
    addRow(m_divider);

    m_editor = new QWidget;
    auto *column = new QVBoxLayout(m_editor);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);

    // The slot stage.
    auto *stageBox = m_stageBox = new QWidget;
    stageBox->setObjectName(QStringLiteral("capsuleSlotStage"));
    auto *stageColumn = new QVBoxLayout(stageBox);
    stageColumn->setContentsMargins(14, 12, 14, 12);
    stageColumn->setSpacing(10);
    m_stage = new HomeSideCapsuleStage(m_context);
    connect(m_stage, &HomeSideCapsuleStage::wingClicked, this, &HomeResponsiveSideIconsCard::setActiveSlot);
    stageColumn->addWidget(m_stage);
    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    auto *dot = new QWidget;
    dot->setFixedSize(6, 6);
    dot->setObjectName(QStringLiteral("sideStatusDot"));
    m_statusPrefix = new KitTextLabel(QString(), {11.5, QFont::Medium, false}, AppColor::textSecondary());
    m_statusValue = new KitTextLabel(QString(), {11.5, QFont::DemiBold, false}, AppColor::textPrimary());
    auto *statusText = new QHBoxLayout;
    statusText->setSpacing(0);
    statusText->addWidget(dot, 0, Qt::AlignVCenter);
    statusText->addSpacing(6);
    statusText->addWidget(m_statusPrefix);
    statusText->addWidget(m_statusValue);
    dot->installEventFilter(this);
    m_dot = dot;
    status->addLayout(statusText);
    status->addStretch(1);
    m_swap = new StagePillButton(QStringLiteral("arrow.left.arrow.right"), QStringLiteral("交换左右"),
                                 QStringLiteral("交换左右两侧状态"));
    m_swap->setObjectName(QStringLiteral("sideSwapButton"));
    m_clear = new StagePillButton(QStringLiteral("nosign"), QStringLiteral("清空该侧"),
                                  QStringLiteral("关闭当前编辑侧的状态图标"));
    m_clear->setObjectName(QStringLiteral("sideClearButton"));
    connect(m_swap, &QAbstractButton::clicked, this, &HomeResponsiveSideIconsCard::swapSides);
    connect(m_clear, &QAbstractButton::clicked, this, &HomeResponsiveSideIconsCard::clearActiveSide);
    status->addWidget(m_swap);
    status->addWidget(m_clear);
    stageColumn->addLayout(status);
    stageBox->installEventFilter(this);
    column->addWidget(stageBox);

    // The category filter bar.
    auto *barRow = new QHBoxLayout;
    barRow->setSpacing(6);
    m_bar = new HomeSideCategoryBar;
    connect(m_bar, &HomeSideCategoryBar::categoryClicked, this, &HomeResponsiveSideIconsCard::setSelectedCategory);
    barRow->addWidget(m_bar);
    barRow->addStretch(1);
    m_count = new KitTextLabel(QString(), {11, QFont::Medium, false}, AppColor::textTertiary());
    m_count->setMonospacedDigits(true);
    barRow->addWidget(m_count);
    column->addLayout(barRow);

    auto *gridBox = new QWidget;
    gridBox->setObjectName(QStringLiteral("optionGrid"));
    m_grid = new QGridLayout(gridBox);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(8);
    column->addWidget(gridBox);
    addRow(m_editor);

    // Connected so that icon changes announced by the model also reach the card, not just those
    // made by its own methods.
    connect(&m_model, &SettingsEditorModel::sideIconsChanged, this, &HomeResponsiveSideIconsCard::refresh);
    // The closing order matters: the editor's widgets must exist before these calls, and the tiles
    // must be built before refresh() can mark them.
    applySwitch(settings.general().showCustomCompactIcons());
    rebuildGrid();
    refresh();
}

bool HomeResponsiveSideIconsCard::event(QEvent *event)
{
    if (event->type() == KitEnvironment::changeEventType())
        rebuildGrid();
    return SettingsSectionCard::event(event);
}

// Paints the three filtered widgets while their own paint event is being delivered, which is when
// a QPainter may be opened on a widget. The dot and the divider return true, as nothing else is to
// be drawn there.
bool HomeResponsiveSideIconsCard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == m_dot) {
        QPainter painter(m_dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColor::accent().resolve(m_dot));
        painter.drawEllipse(QRectF(0, 0, 6, 6));
        return true;
    }
    if (event->type() == QEvent::Paint && (watched == m_divider || watched == m_stageBox)) {
        auto *widget = static_cast<QWidget *>(watched);
        const KitStyle style = KitStyle::of(widget);
        QPainter painter(widget);
        painter.setRenderHint(QPainter::Antialiasing);
        if (watched == m_divider) {
            // A half-pixel line inset by 16 at both ends: 568 wide in a divider of 600.
            painter.fillRect(QRectF(16, 0, widget->width() - 32, 0.5), AppColor::divider().resolve(style));
            return true;
        }
        const QRectF box = widget->rect();
        painter.fillPath(Painting::continuousRoundedRect(box, 12),
                         withOpacity(AppColor::controlFill().resolve(style), style.isDark() ? 0.55 : 0.65));
        Painting::strokeInside(painter, box, 12, withOpacity(AppColor::border().resolve(style), 0.75), 0.6);
        // False lets the box's normal paint handling go on after its background is drawn; its
        // children are painted later and so lie on top.
        return false;
    }
    return SettingsSectionCard::eventFilter(watched, event);
}

// Read from the model on each call and not cached, so it is right straight after a write or a
// change of side.
Icon HomeResponsiveSideIconsCard::activeSelection() const
{
    return m_activeSlot == HomeSideSlot::right ? m_model.mirrored().rightSideIcon : m_model.mirrored().leftSideIcon;
}

Icon HomeResponsiveSideIconsCard::oppositeSelection() const
{
    return m_activeSlot == HomeSideSlot::right ? m_model.mirrored().leftSideIcon : m_model.mirrored().rightSideIcon;
}

// Changes which icon counts as edited and which as opposite. The offered icons depend on the
// category alone, so refresh() is enough and the existing tiles can spring to their new marks.
void HomeResponsiveSideIconsCard::setActiveSlot(HomeSideSlot slot)
{
    if (slot == m_activeSlot)
        return;
    m_activeSlot = slot;
    refresh();
}

// The rebuild comes first because refresh() marks the tiles in m_tiles; the other way round, the
// new tiles would stay unmarked.
void HomeResponsiveSideIconsCard::setSelectedCategory(HomeSideIconCategory category)
{
    if (category == m_category)
        return;
    m_category = category;
    rebuildGrid();
    refresh();
}

// Writes the icon to the edited side only; the other side may hold the same one. It ends in
// refresh() and not in rebuildGrid(), which matters because a tile's click leads here: a rebuild
// would delete that tile while its signal is still running.
void HomeResponsiveSideIconsCard::choose(Icon icon)
{
    if (m_activeSlot == HomeSideSlot::right)
        m_model.setMirrored(&MirroredSettings::rightSideIcon, icon);
    else
        m_model.setMirrored(&MirroredSettings::leftSideIcon, icon);
    refresh();
}

void HomeResponsiveSideIconsCard::swapSides()
{
    // Both icons are read before the first write, as the second write would otherwise copy back
    // the icon just stored. With clock left and network right, the left becomes network and then
    // the right becomes clock. The edited side does not move, so the grid's selection changes to
    // the icon that arrived there.
    const Icon left = m_model.mirrored().leftSideIcon;
    const Icon right = m_model.mirrored().rightSideIcon;
    m_model.setMirrored(&MirroredSettings::leftSideIcon, right);
    m_model.setMirrored(&MirroredSettings::rightSideIcon, left);
    refresh();
}

void HomeResponsiveSideIconsCard::clearActiveSide()
{
    // Nothing is written if the side is empty already. refresh() disables the button in that
    // state, but the method can also be called directly.
    if (activeSelection() != Icon::none)
        choose(Icon::none);
}

// Hides the editor and its divider rather than removing them, so the edited side and the category
// are kept until the switch is on again. The footer is changed only if the card has a footnote
// label.
void HomeResponsiveSideIconsCard::applySwitch(bool on)
{
    m_toggleRow->setOn(on);
    m_editor->setVisible(on);
    m_divider->setVisible(on);
    if (footnoteLabel())
        footnoteLabel()->setText(footerText(on));
}

int HomeResponsiveSideIconsCard::gridRows() const
{
    // Computed from the current tier, not counted from the tiles in the layout.
    return HomeSideIconCatalog::rowCount(m_category, SettingsEnvironment::layoutTier(this));
}

QString HomeResponsiveSideIconsCard::countText() const
{
    return m_count->text();
}

QString HomeResponsiveSideIconsCard::statusText() const
{
    return m_statusPrefix->text() + m_statusValue->text();
}

// Replaces the tiles for the current category and column count, and returns early if neither
// differs from the last build. m_columns starts at 0 and m_builtCategory empty, so the first call
// does build. New tiles carry no marks until refresh() sets them.
void HomeResponsiveSideIconsCard::rebuildGrid()
{
    const int columns = HomeSideIconCatalog::columnCount(SettingsEnvironment::layoutTier(this));
    if (columns == m_columns && m_builtCategory == m_category)
        return;
    m_columns = columns;
    m_builtCategory = m_category;
    // Deleting a widget also takes it out of its layout, so the grid cells are free for the new
    // tiles. The lists are cleared right away so that no dangling pointers remain for refresh().
    qDeleteAll(m_tiles);
    m_tiles.clear();
    qDeleteAll(m_fillers);
    m_fillers.clear();
    // Goes over four columns, the widest grid, so that after a change from 4 to 2 the unused
    // columns lose their stretch and take no share of the width.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    const QList<Icon> &items = HomeSideIconCatalog::options(m_category);
    // Rounds up: 7 icons in 4 columns give (7 + 3) / 4 = 2 rows, with one cell left over. An empty
    // list gives no rows.
    const int rows = int((items.size() + columns - 1) / columns);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int index = r * columns + c;
            if (index < items.size()) {
                const Icon item = items[index];
                auto *tile = new HomeSideOptionTile(item, sampleSymbol(item, m_context), sampleText(item, m_context));
                // The icon is captured by value, so the click does not depend on the loop variable
                // or the list.
                connect(tile, &QAbstractButton::clicked, this, [this, item] { choose(item); });
                m_tiles.append(tile);
                m_grid->addWidget(tile, r, c);
            } else {
                // Fillers have the tiles' minimum height and size policy, so the leftover cells of
                // the last row stay occupied like the others.
                auto *filler = new QWidget;
                filler->setMinimumHeight(50);
                filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                m_fillers.append(filler);
                m_grid->addWidget(filler, r, c);
            }
        }
    }
}

// Brings the child widgets in line with the model, the edited side and the category. It may run
// more than once for one change, by the model's signal and by the calling method; the stage and
// the tiles compare with their stored state, so a repeat starts no new spring there.
void HomeResponsiveSideIconsCard::refresh()
{
    const Icon edited = activeSelection();
    const Icon opposite = oppositeSelection();
    m_stage->setState(m_model.mirrored().leftSideIcon, m_model.mirrored().rightSideIcon, m_activeSlot);
    m_statusPrefix->setText(QStringLiteral("正在配置%1：")
                                .arg(m_activeSlot == HomeSideSlot::right ? QStringLiteral("右侧")
                                                                         : QStringLiteral("左侧")));
    m_statusValue->setText(edited == Icon::none ? QStringLiteral("不显示") : SideIcons::title(edited));
    m_clear->setEnabled(edited != Icon::none);
    m_bar->setState(m_category, edited);
    // Counts the tiles offered, including the `none` tile where the category has one.
    m_count->setText(QStringLiteral("%1 项可选").arg(HomeSideIconCatalog::options(m_category).size()));
    // `edited` and `opposite` were read once at the top, so the tiles are judged against the same
    // pair. If both sides hold the same icon, its tile shows as selected.
    for (HomeSideOptionTile *tile : std::as_const(m_tiles))
        tile->setMarks(tile->item() == edited, HomeSideIconCatalog::showsOppositeMark(tile->item(), edited, opposite));
}
