/*
 * Draws the row of player tiles and the two lines of invitation above them, and opens a player
 * when its tile is clicked. The card creates one tile per launch target and passes each tile's
 * result signals on as its own. Its relayout() turns the granted height into font sizes, tile
 * sides and positions, and paintEvent() draws the headings into the rectangles stored there. Both
 * must therefore ask for metrics with the same height. Tiles paint themselves, and their widgets
 * are larger than the visible square to leave room for the shadow.
 */
#include "nowplaying/MusicIdleLaunchCard.h"

#include "kit/AppCachedImageAssets.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "nowplaying/MediaCardMetrics.h"

#include <QPainter>

#include <cmath>

namespace {
const QString heading = QStringLiteral("换个心情");
const QString subheading = QStringLiteral("从一首歌开始");
// Margin on each side of the visible square. sizeHint(), the tile's paintEvent() and the card's
// relayout() must all use the same value, or squares shift or shadows are cut.
constexpr double shadowReach = 5;
} // namespace

MusicLaunchAppIconButton::MusicLaunchAppIconButton(MusicLaunchTarget target, double side, ApplicationOpener *opener,
                                                   QWidget *parent)
    : QAbstractButton(parent)
    , m_target(target)
    , m_side(side)
    , m_opener(opener)
{
    // A click must not take the keyboard focus from whatever holds it.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("打开 ") + MusicPlayers::displayName(target));
    // Reads back the tooltip, so it has to follow setToolTip().
    setAccessibleName(toolTip());
    HandCursor::install(this);
    // The opener is a plain pointer that the tile doesn't own, so it has to outlive the tile's
    // last click.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_opener)
            return;
        if (MusicPlayers::open(*m_opener, m_target))
            emit launched();
        else
            emit missing(MusicPlayers::displayName(m_target));
    });
    resize(sizeHint());
}

void MusicLaunchAppIconButton::setSide(double side)
{
    m_side = side;
    resize(sizeHint());
    // Needed besides resize(): sides of 44.2 and 44.6 both round up to a 55-point widget, so the
    // size alone would not cause a repaint.
    update();
}

QSize MusicLaunchAppIconButton::sizeHint() const
{
    // Room for the shadow below the tile.
    const int extent = int(std::ceil(m_side + 2 * shadowReach));
    return {extent, extent};
}

void MusicLaunchAppIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double S = m_side;
    const QRectF tile(shadowReach, shadowReach, S, S);
    const double radius = 0.22 * S;
    // The icon is requested in device pixels to stay sharp: S = 44 at a ratio of 2 asks for 42 × 2
    // = 84 pixels.
    const QImage icon = MusicPlayers::icon(m_target, int(std::ceil(std::floor(S - 2) * devicePixelRatioF())));
    const QPainterPath shape = Painting::continuousRoundedRect(tile, radius);
    Painting::drawShadow(painter, tile.translated(0, 1.5), radius,
                         Painting::Shadow{blackColor(0.2), 2.5, QPointF()});
    // Set only after the shadow is drawn, because the shadow lies partly outside the tile and
    // would be clipped away.
    painter.setClipPath(shape);
    if (!icon.isNull()) {
        // NetEase's own resource image carries its margin: it is drawn smaller.
        const bool resource = m_target == MusicLaunchTarget::netEaseMusic
            && !AppCachedImageAssets::netEaseMusicIcon().isNull();
        // For S = 44 the box is floor(34.32) = 34 points for the resource image and 42 for other
        // icons. The icon is then fitted into it with its proportions kept and centred on the
        // tile.
        const double box = resource ? std::floor(0.78 * S) : std::floor(S - 2);
        const QSizeF fitted = QSizeF(icon.size()).scaled(QSizeF(box, box), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(tile.center().x() - fitted.width() / 2, tile.center().y() - fitted.height() / 2,
                                 fitted.width(), fitted.height()),
                          icon);
    } else {
        painter.fillPath(shape, MusicPlayers::fallbackColor(m_target));
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(0.46 * S, tile.center()),
                              MusicPlayers::fallbackSymbol(m_target), Qt::white);
    }
}

MusicIdleLaunchCard::MusicIdleLaunchCard(ApplicationOpener *opener, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    for (MusicLaunchTarget target : allMusicLaunchTargets) {
        auto *tile = new MusicLaunchAppIconButton(target, 44, opener, this);
        connect(tile, &MusicLaunchAppIconButton::launched, this, &MusicIdleLaunchCard::launchedMusicApp);
        connect(tile, &MusicLaunchAppIconButton::missing, this, &MusicIdleLaunchCard::missingMusicApp);
        // The target's enum value is the index, so values must stay within 0…3. That value also
        // sets the order in the row, not the order of this loop.
        m_tiles[std::size_t(target)] = tile;
    }
    // Runs after the loop because it dereferences every entry of m_tiles. It also replaces the
    // 44-point side given above.
    relayout();
}

void MusicIdleLaunchCard::setAvailableHeight(double height)
{
    if (m_availableHeight == height)
        return;
    m_availableHeight = height;
    relayout();
}

void MusicIdleLaunchCard::resizeEvent(QResizeEvent *)
{
    relayout();
}

// Stacks heading, subheading and tile row as one block, centred in the widget's actual height,
// while the sizes come from the granted height. A block taller than the widget sticks out equally
// above and below.
void MusicIdleLaunchCard::relayout()
{
    const auto m = MediaCardMetrics::idle(m_availableHeight);
    const QFontMetricsF headingMetrics(AppFonts::font(m.headingSize, QFont::Black, FontDesign::rounded));
    const QFontMetricsF subMetrics(AppFonts::font(m.subheadingSize, QFont::Black, FontDesign::rounded));
    const double total = headingMetrics.height() + 3 + subMetrics.height() + m.cardSpacing + m.tileSide;
    double y = (height() - total) / 2;
    m_heading = QRectF(0, y, width(), headingMetrics.height());
    y += headingMetrics.height() + 3;
    m_subheading = QRectF(0, y, width(), subMetrics.height());
    y += subMetrics.height() + m.cardSpacing;
    const double rowWidth = 4 * m.tileSide + 3 * m.rowSpacing;
    double x = (width() - rowWidth) / 2;
    for (MusicLaunchAppIconButton *tile : m_tiles) {
        tile->setSide(m.tileSide);
        // Moves the widget back by the shadow margin so that the visible square, not the widget,
        // lands on (x, y).
        tile->move(int(std::round(x - shadowReach)), int(std::round(y - shadowReach)));
        x += m.tileSide + m.rowSpacing;
    }
    update();
}

void MusicIdleLaunchCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const auto m = MediaCardMetrics::idle(m_availableHeight);
    // The rectangles were measured with the unfitted font. Centring keeps a line in place when
    // fitText returns another size, and its font and text must be used together.
    const FittedText line1 =
        fitText(heading, AppFonts::font(m.headingSize, QFont::Black, FontDesign::rounded), width(), 0.72);
    const FittedText line2 =
        fitText(subheading, AppFonts::font(m.subheadingSize, QFont::Black, FontDesign::rounded), width(), 0.72);
    painter.setFont(line1.font);
    painter.setPen(whiteColor(0.54));
    painter.drawText(m_heading, Qt::AlignCenter, line1.text);
    painter.setFont(line2.font);
    painter.setPen(whiteColor(0.96));
    painter.drawText(m_subheading, Qt::AlignCenter, line2.text);
}
