/*
 * Draws and lays out what the files page shows around or instead of its grid: its buttons, file
 * artwork, the load error, the authorisation card, the loading arc and the empty states. The
 * widgets paint their texts and shapes by hand and hold real child buttons, which resizeEvent() or
 * place() positions with the same numbers that the painting uses, so the two must change together.
 * Clicks go to the page or its provider, except on the authorisation card, which reports through a
 * callback. Hover and rotation run on AnimatedValue, whose changed signal triggers the repaint.
 */
#include "shelf/page/FilesPageStates.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/SymbolRegistry.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/FilesGridView.h"

namespace {
// Fills through a path, which leaves the painter's pen and brush as they were.
void fillRounded(QPainter &p, const QRectF &r, double radius, const QBrush &fill)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, fill);
}

// A pen straddles its path, so the path moves in by half the width to keep the border within r.
// For width 0.7 and radius 9 the inset is 0.35 and the radius 8.65. The painter's pen and brush
// are changed afterwards, so callers set their own before drawing text.
void strokeInside(QPainter &p, const QRectF &r, double radius, double width, const QColor &color)
{
    const double h = width / 2;
    QPainterPath path;
    path.addRoundedRect(r.adjusted(h, h, -h, -h), std::max(0.0, radius - h), std::max(0.0, radius - h));
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}
} // namespace

// ---- action button -----------------------------------------------------------------------

FilesIslandActionButton::FilesIslandActionButton(const QString &title, const QString &systemImage, Role role,
                                                 bool compact, bool fillsWidth, QWidget *parent)
    : HoverTracking(parent)
    , m_symbol(systemImage)
    , m_role(role)
    , m_compact(compact)
    , m_fillsWidth(fillsWidth)
    , m_hover(new AnimatedValue(0, this))
{
    setText(title);
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);
    HandCursor::install(this);
    connect(m_hover, &AnimatedValue::changed, this, [this] { update(); });
}

// Uses the same fonts, symbol sizes and gap as paintEvent(), or the title would not fit. A compact
// button with a symbol and a 40 wide title needs 40 + 16.5 + 24 = 80.5, rounded up to 81, by 28.
QSize FilesIslandActionButton::sizeHint() const
{
    const QFont font = AppFonts::font(m_compact ? 11.5 : 12.5, m_role == Role::primary ? QFont::DemiBold : QFont::Medium);
    double w = QFontMetricsF(font).horizontalAdvance(text());
    if (!m_symbol.isEmpty())
        w += (m_compact ? 10.5 : 11.5) + 6;
    w += 2 * (m_compact ? 12 : 16);
    return QSize(int(std::ceil(w)), m_compact ? 28 : 34);
}

QColor FilesIslandActionButton::backgroundFill(double hover) const
{
    if (m_role == Role::primary)
        return mixColor(srgbColor(0.06, 0.49, 1.0), srgbColor(0.14, 0.56, 1.0), hover);
    return mixColor(whiteColor(0.10), whiteColor(0.16), hover);
}

QColor FilesIslandActionButton::borderColor(double hover) const
{
    if (m_role == Role::primary)
        return mixColor(whiteColor(0.14), whiteColor(0.24), hover);
    return mixColor(whiteColor(0.13), whiteColor(0.22), hover);
}

void FilesIslandActionButton::hoverChanged(bool hovering)
{
    // This only sets the goal; the colours follow in paintEvent() as the value runs between 0 and
    // 1.
    m_hover->set(hovering ? 1 : 0, Animation::easeOut(0.12));
}

void FilesIslandActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const double hover = m_hover->value();
    const double h = m_compact ? 28 : 34;
    // The box keeps its fixed height and is centred when the widget is taller: at a widget height
    // of 40 the normal button is drawn from 3 to 37.
    const QRectF box(0, (height() - h) / 2, width(), h);
    fillRounded(p, box, cornerRadius(), backgroundFill(hover));
    strokeInside(p, box, cornerRadius(), 0.7, borderColor(hover));
    const QColor ink = m_role == Role::primary ? whiteColor(1) : whiteColor(0.9);
    const QFont font = AppFonts::font(m_compact ? 11.5 : 12.5, m_role == Role::primary ? QFont::DemiBold : QFont::Medium);
    const double symbolSize = m_compact ? 10.5 : 11.5;
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    // Symbol, gap and title are centred as one group. In a compact button 100 wide with a 40 wide
    // title, total is 56.5, so the symbol starts at 21.75 and the title at 38.25.
    const double total = textWidth + (m_symbol.isEmpty() ? 0 : symbolSize + 6);
    double x = box.center().x() - total / 2;
    if (!m_symbol.isEmpty()) {
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(symbolSize, QPointF(x + symbolSize / 2, box.center().y())),
                              m_symbol, ink);
        x += symbolSize + 6;
    }
    p.setFont(font);
    p.setPen(ink);
    // The extra unit of width leaves room for rounding at the end of the title.
    p.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- artwork -------------------------------------------------------------------------------

void StagingFileArtworkView::paint(QPainter &p, const QRectF &square, const std::optional<QImage> &thumbnail,
                                   const QImage &icon)
{
    // The clip and render hint set below must not leak into the caller's later drawing.
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (thumbnail && !thumbnail->isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(square, 12, 12);
        // Intersecting keeps a clip the caller has already set, for instance that of a scrolled
        // area.
        p.setClipPath(clip, Qt::IntersectClip);
        const QSizeF source = thumbnail->size();
        // The larger ratio covers the whole square and lets the clip cut the excess. A 200 by 100
        // thumbnail in a square of 50 has ratios 0.25 and 0.5; 0.5 gives 100 by 50, losing 25 on
        // either side.
        const double scale = std::max(square.width() / source.width(), square.height() / source.height());
        const QSizeF drawn = source * scale;
        p.drawImage(QRectF(square.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), *thumbnail);
    } else if (!icon.isNull()) {
        // Here the smaller ratio applies, so nothing is cut: a 64 by 32 icon in a square of 50
        // becomes 50 by 25. Small icons are enlarged as well. With neither image nothing is drawn.
        const QSizeF drawn = QSizeF(icon.size()).scaled(square.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(square.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), icon);
    }
    p.restore();
}

// ---- error row -----------------------------------------------------------------------------

FilesErrorRow::FilesErrorRow(FilesGridView &page, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_retry(new FilesIslandActionButton(QString::fromUtf8("重试"), QString(),
                                          FilesIslandActionButton::Role::secondary, true, false, this))
{
    connect(m_retry, &QAbstractButton::clicked, this, [this] { m_page.provider().load(); });
}

// Copies the provider's load state into the row. The row does not connect to the provider itself,
// so this has to be called whenever the error or loading state changes. The button is disabled
// during a load so that it cannot ask for another one.
void FilesErrorRow::sync()
{
    m_text = m_page.provider().loadError().value_or(QString());
    m_retry->setEnabled(!m_page.provider().isLoading());
    update();
}

QSize FilesErrorRow::sizeHint() const
{
    // One text line, a gap of 8 and the compact button's 28. paintEvent() takes the same 36 off
    // the bottom, so a line height of 15 gives a row of 51 with 15 left for the text.
    return QSize(200, int(std::ceil(QFontMetricsF(AppFonts::font(12, QFont::Normal)).height())) + 8 + 28);
}

void FilesErrorRow::resizeEvent(QResizeEvent *)
{
    const QSize b = m_retry->sizeHint();
    m_retry->setGeometry((width() - b.width()) / 2, height() - b.height(), b.width(), b.height());
}

void FilesErrorRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(AppFonts::font(12, QFont::Normal));
    p.setPen(AppColor::islandTextSecondary());
    // One line: a long text (a folder's path) gives up its middle.
    const QString line = QFontMetricsF(p.font()).elidedText(m_text, Qt::ElideMiddle, std::max(0, width() - 60));
    p.drawText(QRectF(0, 0, width(), height() - 36), Qt::AlignCenter, line);
}

// ---- authorisation card --------------------------------------------------------------------

namespace {
const char *const authorizationTitle = "首次使用需授权文件存储目录";
const char *const authorizationDescription = "用于存放拖入灵动岛的文件，支持快速预览、整理与发送到设备。";
constexpr double cardInsetX = 22, cardInsetY = 20;
} // namespace

// The callback is read at click time, so it may be assigned after construction; while it is empty,
// clicks do nothing. Its argument is true for the default folder and false for choosing another.
FilesAuthorizationCard::FilesAuthorizationCard(QWidget *parent)
    : QWidget(parent)
    , m_default(new FilesIslandActionButton(QString::fromUtf8("授权默认目录"), QStringLiteral("checkmark.shield.fill"),
                                            FilesIslandActionButton::Role::primary, false, true, this))
    , m_choose(new FilesIslandActionButton(QString::fromUtf8("选择其他目录…"), QStringLiteral("folder"),
                                           FilesIslandActionButton::Role::secondary, false, true, this))
{
    connect(m_default, &QAbstractButton::clicked, this, [this] {
        if (onRequestAuthorization)
            onRequestAuthorization(true);
    });
    connect(m_choose, &QAbstractButton::clicked, this, [this] {
        if (onRequestAuthorization)
            onRequestAuthorization(false);
    });
}

// The 1e6 height lets the text wrap as far as it needs. The width is kept at 1 or more because a
// very narrow widget makes the caller's text width negative.
double FilesAuthorizationCard::descriptionHeight(double width) const
{
    const QFontMetricsF fm(AppFonts::font(12, QFont::Normal));
    return fm.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap,
                           QString::fromUtf8(authorizationDescription))
        .height();
}

// The one source of the card's geometry for both painting and button placement. A widget 600 wide
// gives a card of 488, an inner width of 444 and 386 for the texts; one 400 wide gives 352, 308
// and 250. With the minimum header of 44 the height is 40 + 44 + 16 + 36 + 16 + 34 = 186. In a
// shorter widget the centred card runs over the top and bottom equally.
QRectF FilesAuthorizationCard::cardRect() const
{
    const double w = std::max(0.0, std::min(maximumCardWidth, width() - 2 * outerMargin));
    const double inner = w - 2 * cardInsetX;
    // What remains beside the 44 wide tile and its gap of 14; paintEvent() starts the texts at the
    // matching offset of 58.
    const double textWidth = inner - 44 - 14;
    const double titleHeight = QFontMetricsF(AppFonts::font(14.5, QFont::DemiBold)).height();
    const double header = std::max(44.0, titleHeight + 3 + descriptionHeight(textWidth));
    const double pathRow = 9 + 18 + 9;
    const double h = 2 * cardInsetY + header + 16 + pathRow + 16 + 34;
    return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

void FilesAuthorizationCard::resizeEvent(QResizeEvent *)
{
    const QRectF card = cardRect();
    const double inner = card.width() - 2 * cardInsetX;
    // Two equal buttons with a gap of 10: an inner width of 444 gives 217 each. They are placed
    // from the card's bottom edge, while the painting runs down from the top, so both rely on the
    // height sum in cardRect().
    const double buttonWidth = (inner - 10) / 2;
    const double y = card.bottom() - cardInsetY - 34;
    m_default->setGeometry(QRectF(card.left() + cardInsetX, y, buttonWidth, 34).toRect());
    m_choose->setGeometry(QRectF(card.left() + cardInsetX + buttonWidth + 10, y, buttonWidth, 34).toRect());
}

void FilesAuthorizationCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    QLinearGradient gradient(card.topLeft(), card.bottomLeft());
    gradient.setColorAt(0, srgbColor(0.114, 0.118, 0.129));
    gradient.setColorAt(1, srgbColor(0.086, 0.09, 0.098));
    fillRounded(p, card, 18, gradient);
    strokeInside(p, card, 18, 0.75, whiteColor(0.09));

    const double left = card.left() + cardInsetX;
    const double inner = card.width() - 2 * cardInsetX;
    double y = card.top() + cardInsetY;
    // Header: the tile and the two texts.
    const double textWidth = inner - 44 - 14;
    const QFont titleFont = AppFonts::font(14.5, QFont::DemiBold);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double descHeight = descriptionHeight(textWidth);
    const double header = std::max(44.0, titleHeight + 3 + descHeight);
    // The taller of tile and text block sets the header height and the other is centred against
    // it, here for the tile and at textTop for the texts.
    const QRectF tile(left, y + (header - 44) / 2, 44, 44);
    fillRounded(p, tile, 12, withOpacity(srgbColor(0.22, 0.54, 1.0), 0.16));
    strokeInside(p, tile, 12, 0.6, withOpacity(srgbColor(0.42, 0.74, 1.0), 0.28));
    SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(19, tile.center()), QStringLiteral("folder.fill.badge.plus"),
                          srgbColor(0.42, 0.74, 1.0));
    const double textTop = y + (header - titleHeight - 3 - descHeight) / 2;
    p.setFont(titleFont);
    p.setPen(whiteColor(0.95));
    p.drawText(QRectF(left + 58, textTop, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(authorizationTitle));
    p.setFont(AppFonts::font(12, QFont::Normal));
    p.setPen(whiteColor(0.56));
    p.drawText(QRectF(left + 58, textTop + titleHeight + 3, textWidth, descHeight), Qt::TextWordWrap,
               QString::fromUtf8(authorizationDescription));
    y += header + 16;

    // The default folder's row.
    const QRectF row(left, y, inner, 36);
    // The row's height of 36 has to match pathRow in cardRect(), or the gap of 16 above the
    // buttons is lost.
    fillRounded(p, row, 10, blackColor(0.32));
    strokeInside(p, row, 10, 0.6, whiteColor(0.07));
    double x = row.left() + 12;
    SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(11.5, QPointF(x + 5.75, row.center().y())),
                          QStringLiteral("folder"), whiteColor(0.45));
    x += 11.5 + 8;
    const QFont label = AppFonts::font(11, QFont::Medium);
    p.setFont(label);
    p.setPen(whiteColor(0.44));
    const QString defaultText = QString::fromUtf8("默认目录");
    const double labelWidth = QFontMetricsF(label).horizontalAdvance(defaultText);
    p.drawText(QRectF(x, row.top(), labelWidth + 1, row.height()), Qt::AlignVCenter, defaultText);
    x += labelWidth + 8;
    const QFont badgeFont = AppFonts::font(10.5, QFont::Medium);
    const QString badge = QString::fromUtf8("不存在将自动创建");
    // The badge is measured before the path is drawn, because it is anchored to the right edge and
    // the path gets only what is left. The 14 is padding of 7 on each side.
    const double badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(badge) + 14;
    const QRectF badgeBox(row.right() - 12 - badgeWidth, row.center().y() - 9, badgeWidth, 18);
    const QFont pathFont = AppFonts::font(11.5, QFont::Medium);
    p.setFont(pathFont);
    p.setPen(whiteColor(0.84));
    // Runs from the end of the label to 8 before the badge. With the row from 0 to 444, a label of
    // 44 and a badge of 98, x is 83.5 and the badge starts at 334, leaving 242.5. In a narrow row
    // it stops at 0 instead of going negative.
    const double pathWidth = std::max(0.0, badgeBox.left() - 8 - x);
    p.drawText(QRectF(x, row.top(), pathWidth, row.height()), Qt::AlignVCenter,
               QFontMetricsF(pathFont).elidedText(QString::fromUtf8("文档 / Tarrowin / FileData"), Qt::ElideMiddle,
                                                  pathWidth));
    fillRounded(p, badgeBox, 9, whiteColor(0.07));
    p.setFont(badgeFont);
    p.setPen(whiteColor(0.48));
    p.drawText(badgeBox, Qt::AlignCenter, badge);
}

// ---- progress ------------------------------------------------------------------------------

FilesProgressView::FilesProgressView(QWidget *parent) : QWidget(parent), m_turn(new AnimatedValue(0, this))
{
    connect(m_turn, &AnimatedValue::changed, this, [this] { update(); });
    // Each finished turn starts the next, which makes the rotation endless while the view is
    // visible. The jump from 1 back to 0 cannot be seen, since 360 and 0 degrees look the same.
    connect(m_turn, &AnimatedValue::settled, this, [this] {
        if (!isVisible())
            return;
        // Without this reset the value would already be at its goal of 1 and have no way to
        // travel.
        m_turn->setWithoutAnimation(0);
        m_turn->set(1, Animation::linear(1.0));
    });
}

void FilesProgressView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Starts the loop that the settled handler then keeps going; one turn takes a second.
    m_turn->setWithoutAnimation(0);
    m_turn->set(1, Animation::linear(1.0));
}

void FilesProgressView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Puts the arc back to its start. The visibility check in the settled handler keeps a hidden
    // view from starting another turn.
    m_turn->setWithoutAnimation(0);
}

void FilesProgressView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the origin to the centre makes the rotation turn the arc in place.
    p.translate(QRectF(rect()).center());
    p.rotate(360 * m_turn->value());
    p.setPen(QPen(whiteColor(0.7), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, so this is three quarters of a circle, with
    // the gap showing the rotation.
    p.drawArc(QRectF(-10, -10, 20, 20), 0, 270 * 16);
}

// ---- placeholders --------------------------------------------------------------------------

FilesPlaceholderView::FilesPlaceholderView(FilesGridView &page, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_clear(new FilesIslandActionButton(QString::fromUtf8("清除筛选"), QString(),
                                          FilesIslandActionButton::Role::secondary, true, false, this))
    , m_showRemoved(new FilesIslandActionButton(QString::fromUtf8("显示已移除项目"), QString(),
                                                FilesIslandActionButton::Role::secondary, true, false, this))
{
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_page.clearFilters(); });
    connect(m_showRemoved, &QAbstractButton::clicked, this, [this] { m_page.provider().setShowsRemovedFiles(true); });
    // Run last because it needs both buttons; it also hides them, as an empty folder offers
    // neither.
    setKind(Kind::emptyDirectory);
}

void FilesPlaceholderView::setKind(Kind kind)
{
    m_kind = kind;
    m_clear->setVisible(kind == Kind::emptySearch);
    m_showRemoved->setVisible(kind == Kind::showRemoved);
    // The new kind may use another button or position without any resize, so it is placed here
    // too.
    place();
    update();
}

void FilesPlaceholderView::resizeEvent(QResizeEvent *)
{
    place();
}

// Only one button is placed per call, the one for the current kind. For an empty folder that is
// the hidden m_showRemoved, which has no visible effect; setKind() places it anew before it
// matters.
void FilesPlaceholderView::place()
{
    FilesIslandActionButton *b = m_kind == Kind::emptySearch ? m_clear : m_showRemoved;
    const QSize s = b->sizeHint();
    // On its own the button sits in the middle; under the search texts it starts 22 below it. At a
    // height of 140 the symbol starts at 26, the title box covers 58 to 76 and the button 92 to
    // 120, so this offset belongs with those in paintEvent().
    if (m_kind == Kind::showRemoved)
        b->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    else
        b->setGeometry((width() - s.width()) / 2, height() / 2 + 22, s.width(), s.height());
}

void FilesPlaceholderView::paintEvent(QPaintEvent *)
{
    // For this kind the button is the whole content.
    if (m_kind == Kind::showRemoved)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = AppColor::islandTextSecondary();
    const double cx = width() / 2.0;
    if (m_kind == Kind::emptySearch) {
        // Symbol, title, button: 22 + 10 + 17 + 10 + 28 stacked around the centre.
        const double top = height() / 2.0 - 44;
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(22, QPointF(cx, top + 11)),
                              QStringLiteral("magnifyingglass"), secondary);
        p.setFont(AppFonts::font(13, QFont::Medium));
        p.setPen(whiteColor(0.84));
        p.drawText(QRectF(0, top + 32, width(), 18), Qt::AlignCenter, QString::fromUtf8("未找到匹配文件"));
        return;
    }
    // Symbol and two text lines span 78 from top, so starting 40 above the middle roughly centres
    // them: at a height of 140 they run from 30 to 108.
    const double top = height() / 2.0 - 40;
    SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(26, QPointF(cx, top + 13)), QStringLiteral("folder"),
                          secondary);
    p.setPen(secondary);
    p.setFont(AppFonts::font(13, QFont::Medium));
    p.drawText(QRectF(0, top + 34, width(), 18), Qt::AlignCenter, QString::fromUtf8("这里还没有文件"));
    p.setFont(AppFonts::font(12, QFont::Normal));
    p.drawText(QRectF(0, top + 60, width(), 18), Qt::AlignCenter,
               QString::fromUtf8("将文件拖到这里，即可复制到 FileData"));
}
