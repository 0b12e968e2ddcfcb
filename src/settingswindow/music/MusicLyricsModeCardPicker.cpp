/*
 * Draws the cards that choose where lyrics appear and sets them side by side. A click leaves the
 * highlight alone: it is passed on with the card's mode, and the highlight moves once the owner
 * answers with `setSelection()`, which hands a flag to each card. Cards keep their own flag and
 * language and repaint when one of them changes. Fill, miniature, title row and focus ring are
 * painted in that order, so a later layer covers an earlier one.
 */
#include "settingswindow/music/MusicLyricsModeCardPicker.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"

namespace {

// Together these give the card's fixed height: 8 + 44 + 7 + 16 + 8 = 83. `sizeHint()` adds them up
// and `paintEvent()` stacks them from the top, so a new row has to enter both.
constexpr double miniatureHeight = 44;
constexpr double padding = 8;
constexpr double titleSpacing = 7;
constexpr double titleHeight = 16;

// The chosen title is heavier and therefore wider, so measure it with the font of the current
// state.
QFont titleFont(bool selected)
{
    return AppFonts::font(12, selected ? QFont::DemiBold : QFont::Medium);
}

} // namespace

MusicLyricsModeCard::MusicLyricsModeCard(LyricsPresentationMode mode, QWidget *parent)
    : QAbstractButton(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("lyricsModeCard.") + toRaw(mode));
    // The width follows the row, the height stays at that of `sizeHint()`.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reached with the Tab key but not by clicking, so a mouse click does not bring up the focus
    // ring.
    setFocusPolicy(Qt::TabFocus);
    HandCursor::install(this);
    setAccessibleName(titleText());
}

void MusicLyricsModeCard::setSelectedCard(bool selected)
{
    // The picker calls this on all its cards for each selection; the check leaves the repaint to
    // the cards whose state really changes.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void MusicLyricsModeCard::setLanguage(IslandLanguage language)
{
    if (m_language == language)
        return;
    m_language = language;
    // The accessible name is a stored copy of the title, so it must be renewed here; the painted
    // title is fetched anew at each paint.
    setAccessibleName(titleText());
    update();
}

QString MusicLyricsModeCard::titleText() const
{
    return MusicLyricsModeCardPicker::title(m_mode, m_language);
}

QColor MusicLyricsModeCard::figureColor() const
{
    return m_selected ? AppColor::accent().resolve(this) : AppColor::mediaRed();
}

QColor MusicLyricsModeCard::fillColor() const
{
    if (!m_selected)
        return AppColor::controlFill().opacity(0.48).resolve(this);
    // The soft accent is laid on a little stronger in the dark scheme, 0.72 against 0.62.
    const bool dark = KitStyle::of(this).isDark();
    return AppColor::accentSoft().opacity(dark ? 0.72 : 0.62).resolve(this);
}

QSize MusicLyricsModeCard::sizeHint() const
{
    return QSize(150, int(2 * padding + miniatureHeight + titleSpacing + titleHeight));
}

QSize MusicLyricsModeCard::minimumSizeHint() const
{
    // May shrink well below the preferred 150, because the title is elided to the space left; the
    // height does not give way.
    return QSize(60, sizeHint().height());
}

bool MusicLyricsModeCard::hitButton(const QPoint &pos) const
{
    // Clicks in the cut-off corners miss the card; the radius is the one `paintEvent()` fills
    // with. The half pixel tests the pixel's centre: the corner pixel (0, 0) is tried at (0.5,
    // 0.5) and lies outside.
    return Painting::continuousRoundedRect(QRectF(rect()), 10).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void MusicLyricsModeCard::paintMiniature(QPainter &painter, const QRectF &rect) const
{
    const bool dark = KitStyle::of(this).isDark();
    const QPainterPath clip = Painting::continuousRoundedRect(rect, 7);
    painter.save();
    // Keeps the square strip and the figures inside the rounded corners.
    painter.setClipPath(clip);
    painter.fillRect(rect, dark ? srgbColor(0.13, 0.15, 0.20) : srgbColor(0.92, 0.94, 0.98));
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 10), dark ? blackColor(0.32) : whiteColor(0.75));
    const QColor figure = figureColor();
    painter.setPen(Qt::NoPen);
    switch (m_mode) {
    case LyricsPresentationMode::capsule: {
        // Starts at the very top and is 14 high, so it hangs 4 below the 10-high strip.
        const QRectF island(rect.center().x() - 36, rect.top(), 72, 14);
        QPainterPath shape;
        shape.moveTo(island.topLeft());
        shape.lineTo(island.topRight());
        shape.lineTo(island.right(), island.bottom() - 6);
        shape.quadTo(island.bottomRight(), QPointF(island.right() - 6, island.bottom()));
        shape.lineTo(island.left() + 6, island.bottom());
        shape.quadTo(island.bottomLeft(), QPointF(island.left(), island.bottom() - 6));
        shape.closeSubpath();
        painter.fillPath(shape, Qt::black);
        const double cy = island.center().y();
        // Two bars of 18 with a gap of 12 make 48, so the left one starts 24 before the centre and
        // the right one 18 + 12 = 30 after that.
        const double x = island.center().x() - (18 + 12 + 18) / 2.0;
        painter.fillPath(Painting::capsule(QRectF(x, cy - 1.5, 18, 3)), AppColor::lyricsGreen());
        painter.fillPath(Painting::capsule(QRectF(x + 30, cy - 1.5, 18, 3)), whiteColor(0.55));
        break;
    }
    case LyricsPresentationMode::desktop: {
        const double left = rect.left() + 10;
        const double bottom = rect.bottom() - 8;
        painter.fillPath(Painting::capsule(QRectF(left, bottom - 3, 38, 3)), withOpacity(figure, 0.42));
        // Stacked upwards from the lower bar: its height 3, a gap of 3, then this bar's own 4. In
        // a miniature 44 high the bars cover 33 to 36 and 26 to 30.
        painter.fillPath(Painting::capsule(QRectF(left, bottom - 3 - 3 - 4, 54, 4)), figure);
        break;
    }
    case LyricsPresentationMode::menuBar: {
        // The middle of the 10-high strip, so dot and bar sit in the mock menu bar.
        const double cy = rect.top() + 5;
        const double right = rect.right() - 8;
        painter.setBrush(withOpacity(figure, 0.65));
        painter.drawEllipse(QRectF(right - 3.5, cy - 1.75, 3.5, 3.5));
        painter.fillPath(Painting::capsule(QRectF(right - 3.5 - 4 - 40, cy - 1.75, 40, 3.5)), figure);
        break;
    }
    }
    // Ends the clip before the outline is drawn, which would otherwise be cut along the same
    // curve.
    painter.restore();
    const QColor outline = m_selected ? AppColor::accent().opacity(0.45).resolve(this)
                                      : AppColor::border().opacity(0.65).resolve(this);
    Painting::strokeInside(painter, rect, 7, outline, 0.6);
}

void MusicLyricsModeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(rect());
    painter.fillPath(Painting::continuousRoundedRect(r, 10), fillColor());
    if (m_selected)
        Painting::strokeInside(painter, r, 10, AppColor::accent().opacity(0.8).resolve(this), 1.2);
    else
        Painting::strokeInside(painter, r, 10, AppColor::border().opacity(0.7).resolve(this), 0.65);

    const QRectF content = r.adjusted(padding, padding, -padding, -padding);
    paintMiniature(painter, QRectF(content.left(), content.top(), content.width(), miniatureHeight));

    // The title, centred, with the check mark when chosen.
    const QFont font = titleFont(m_selected);
    const double checkSize = 11.5;
    // Room for the mark and its gap, 15.5, is taken off before eliding and added back for
    // centring, so title and mark are centred as one. On a card 150 wide the content is 134 and a
    // chosen title gets up to 118.5.
    const double checkSpan = m_selected ? checkSize + 4 : 0;
    const QFontMetricsF metrics(font);
    const QString title = metrics.elidedText(titleText(), Qt::ElideRight, std::max(0.0, content.width() - checkSpan));
    const double textWidth = metrics.horizontalAdvance(title);
    const double rowWidth = textWidth + checkSpan;
    const double y = content.top() + miniatureHeight + titleSpacing;
    double x = content.center().x() - rowWidth / 2;
    painter.setFont(font);
    painter.setPen(m_selected ? AppColor::accent().resolve(this) : AppColor::textPrimary().resolve(this));
    painter.drawText(QRectF(x, y, textWidth + 1, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (m_selected) {
        x += textWidth + 4;
        SymbolRegistry::paint(painter, QRectF(x, y + (titleHeight - checkSize) / 2, checkSize, checkSize),
                              QStringLiteral("checkmark.circle.fill"), AppColor::accent().resolve(this));
    }
    if (hasFocus()) {
        // The ring is grown by half a pixel, and its radius with it from 10 to 10.5, so that its
        // curve stays parallel to the card's edge.
        Painting::strokeInside(painter, r.adjusted(-0.5, -0.5, 0.5, 0.5), 10.5,
                               AppColor::accentBorder().resolve(this), 1.5);
    }
}

MusicLyricsModeCardPicker::MusicLyricsModeCardPicker(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("musicLyricsModeCardPicker"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // This order is the order on screen and in `cards()`.
    for (LyricsPresentationMode mode :
         {LyricsPresentationMode::capsule, LyricsPresentationMode::desktop, LyricsPresentationMode::menuBar}) {
        auto *card = new MusicLyricsModeCard(mode, this);
        card->setSelectedCard(mode == m_selection);
        // `mode` is captured by value because the lambda outlives the loop.
        connect(card, &QAbstractButton::clicked, this, [this, mode] { emit modeClicked(mode); });
        row->addWidget(card, 1);
        m_cards.append(card);
    }
}

QString MusicLyricsModeCardPicker::title(LyricsPresentationMode mode, IslandLanguage language)
{
    // A language other than English gets the Chinese titles.
    const bool english = language == IslandLanguage::english;
    switch (mode) {
    case LyricsPresentationMode::capsule: return english ? QStringLiteral("Capsule") : QStringLiteral("胶囊歌词");
    case LyricsPresentationMode::desktop: return english ? QStringLiteral("Desktop") : QStringLiteral("桌面展示");
    case LyricsPresentationMode::menuBar: return english ? QStringLiteral("Tray") : QStringLiteral("托盘展示");
    }
    return {};
}

void MusicLyricsModeCardPicker::setSelection(LyricsPresentationMode mode)
{
    // No signal is sent, so the owner can call this while handling `modeClicked()` without
    // starting a loop.
    m_selection = mode;
    for (MusicLyricsModeCard *card : m_cards)
        card->setSelectedCard(card->mode() == mode);
}

void MusicLyricsModeCardPicker::setLanguage(IslandLanguage language)
{
    // The language is kept by the cards alone, not by the picker.
    for (MusicLyricsModeCard *card : m_cards)
        card->setLanguage(language);
}

MusicLyricsModeCard *MusicLyricsModeCardPicker::card(LyricsPresentationMode mode) const
{
    for (MusicLyricsModeCard *card : m_cards)
        if (card->mode() == mode)
            return card;
    // Null for a mode without a card; the three modes built in the constructor are found.
    return nullptr;
}
