/*
 * Paints one drop target as a dashed card with a symbol, a title and, when asked for, a chip with
 * the dragged item's name. The two setters only retarget a hover spring and a chip spring; each
 * step of these requests a repaint. The paint code then works out colours, sizes and positions
 * from the current spring values, so it needs no other animation state.
 */
#include "island/views/FileDropTargetCard.h"

#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double cornerRadius = 14;
constexpr double dropStackSpacing = 5;
constexpr double titleSize = 16;
constexpr double chipFontSize = 11;
constexpr double chipPaddingX = 8;
constexpr double chipPaddingY = 3;

double targetCardLerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

QColor dropWhite(double opacity)
{
    return whiteColor(std::clamp(opacity, 0.0, 1.0));
}

QFont dropTitleFont()
{
    return AppFonts::font(titleSize, QFont::Bold, FontDesign::rounded);
}

QFont chipFont()
{
    return AppFonts::font(chipFontSize, QFont::DemiBold, FontDesign::rounded);
}

} // namespace

FileDropTargetCard::FileDropTargetCard(IslandFileDropTarget target, QWidget *parent)
    : QWidget(parent)
    , m_target(target)
    , m_hover(new AnimatedValue(0, this))
    , m_chip(new AnimatedValue(0, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(title());
    // The empty overload picks the update() without arguments; the bare name would be ambiguous.
    connect(m_hover, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    connect(m_chip, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

FileDropTargetCard::~FileDropTargetCard() = default;

QString FileDropTargetCard::title() const
{
    return m_target == IslandFileDropTarget::staging ? QStringLiteral("存入文档") : QStringLiteral("发送到设备");
}

QString FileDropTargetCard::symbol() const
{
    return m_target == IslandFileDropTarget::staging ? QStringLiteral("tray.and.arrow.down")
                                                     : QStringLiteral("wave.3.right.circle.fill");
}

double FileDropTargetCard::symbolSize() const
{
    return m_target == IslandFileDropTarget::staging ? 27 : 25;
}

FileDropTargetCard::Look FileDropTargetCard::look(double hover)
{
    const double h = std::clamp(hover, 0.0, 1.0);
    return {targetCardLerp(0.58, 1, h), targetCardLerp(0, 0.16, h), targetCardLerp(0.76, 1, h), targetCardLerp(0.05, 0.13, h),
            targetCardLerp(0.34, 0.92, h), targetCardLerp(2, 3, h), targetCardLerp(1, 1.018, h)};
}

void FileDropTargetCard::setHovered(bool hovered)
{
    // The chooser sets both cards again on each sync, so an unchanged state must not restart the
    // spring.
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    // The hover follows a quick spring; the chip fades and scales with it.
    const Animation animation = Animation::spring(0.2, 0.82);
    m_hover->set(hovered ? 1 : 0, animation);
    // The name is copied only while the chip is shown. When the hover or the name goes away, the
    // old text stays in m_chipName for the fade-out. showsChip() has to imply that a name is set,
    // as it is dereferenced here.
    if (showsChip())
        m_chipName = *m_previewName;
    m_chip->set(showsChip() ? 1 : 0, animation);
    update();
}

void FileDropTargetCard::setPreviewName(const std::optional<QString> &name)
{
    if (name == m_previewName)
        return;
    m_previewName = name;
    if (showsChip())
        m_chipName = *m_previewName;
    m_chip->set(showsChip() ? 1 : 0, Animation::spring(0.2, 0.82));
    update();
}

double FileDropTargetCard::hoverProgress() const
{
    return m_hover->value();
}

double FileDropTargetCard::chipProgress() const
{
    return m_chip->value();
}

// A card 200 wide leaves 200 - 24 - 16 = 160 for the text. Eliding in the middle keeps the end of
// a long file name, and so its extension, readable.
QString FileDropTargetCard::chipText() const
{
    const QFontMetricsF metrics(chipFont());
    const double available = std::max(0.0, cardRect().width() - 2 * 12.0 - 2 * chipPaddingX);
    return metrics.elidedText(m_chipName, Qt::ElideMiddle, available);
}

void FileDropTargetCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const Look l = look(m_hover->value());
    const QRectF card = cardRect();
    const QPointF centre = card.center();
    // Scales about the card's centre; without the two shifts it would grow away from the widget's
    // top-left corner. Everything below is drawn in this scaled space.
    painter.translate(centre);
    painter.scale(l.scale, l.scale);
    painter.translate(-centre);

    painter.fillPath(Painting::continuousRoundedRect(card, cornerRadius), dropWhite(l.fillOpacity));
    {
        // A dashed stroke inside the edge.
        const double w = l.borderWidth;
        // A stroke lies half on each side of its path, so the path moves in by half the width. At
        // width 2 it runs 1 inside the edge with radius 13, and the stroke just reaches the edge.
        const QRectF inner = card.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        QPen pen(dropWhite(l.borderOpacity), w, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt counts dashes in pen widths. Dividing by the width keeps them at 9 on and 7 off while
        // the border thickens: at width 3, 3 × 3 = 9.
        pen.setDashPattern({9 / w, 7 / w});
        pen.setMiterLimit(10);
        painter.strokePath(Painting::continuousRoundedRect(inner, std::max(cornerRadius - w / 2, 0.0)), pen);
    }

    // Symbol, title and the optional chip, centred as one column.
    const QFont title = dropTitleFont();
    const QFontMetricsF titleMetrics(title);
    const double symbolSide = symbolSize();
    const double chipHeight = QFontMetricsF(chipFont()).height() + 2 * chipPaddingY;
    const double chip = m_chip->value();
    double total = symbolSide + dropStackSpacing + titleMetrics.height();
    // The chip's share of the column grows with its progress, so the symbol and title slide up
    // instead of jumping. With a chip 20 high, progress 0.5 adds 12.5 and lifts them by 6.25. The
    // cap stops an overshoot from lifting them too far.
    if (chip > 0.001)
        total += (dropStackSpacing + chipHeight) * std::min(chip, 1.0);
    double y = card.center().y() - total / 2;
    const QRectF symbolBox = SymbolRegistry::boxForPointSize(symbolSide, {card.center().x(), y + symbolSide / 2});
    if (l.glowOpacity > 0.001) {
        // A soft white glow around the symbol (radius 6).
        const double ratio = devicePixelRatioF();
        const int margin = 8;
        // Sized in device pixels to stay sharp: a symbol of 27 at ratio 2 needs (27 + 16) × 2 =
        // 86. The margin gives the blur room to spread before the image edge cuts it.
        QImage glyph(QSize(int(std::ceil((symbolSide + 2 * margin) * ratio)),
                           int(std::ceil((symbolSide + 2 * margin) * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        {
            // Kept in its own scope so that this painter has finished before the image is blurred.
            QPainter g(&glyph);
            g.setRenderHint(QPainter::Antialiasing);
            g.scale(ratio, ratio);
            SymbolRegistry::paint(g, QRectF(margin, margin, symbolSide, symbolSide), symbol(), Qt::white);
        }
        const QImage glow = Painting::blurred(glyph, 3 * ratio);
        painter.save();
        painter.setOpacity(l.glowOpacity);
        painter.drawImage(QRectF(symbolBox.left() - margin, symbolBox.top() - margin, symbolSide + 2 * margin,
                                 symbolSide + 2 * margin),
                          glow);
        painter.restore();
    }
    SymbolRegistry::paint(painter, symbolBox, symbol(), dropWhite(l.symbolOpacity));
    y += symbolSide + dropStackSpacing;
    painter.setFont(title);
    painter.setPen(dropWhite(l.titleOpacity));
    // Needs this-> because the local font hides the method of the same name.
    painter.drawText(QRectF(card.left(), y, card.width(), titleMetrics.height()), Qt::AlignCenter, this->title());
    y += titleMetrics.height() + dropStackSpacing;

    // Tests the progress, not the hover, so the chip is still drawn while it fades out.
    if (chip > 0.001 && !m_chipName.isEmpty()) {
        const QString text = chipText();
        const QFontMetricsF chipMetrics(chipFont());
        const double w = chipMetrics.horizontalAdvance(text) + 2 * chipPaddingX;
        const QRectF capsule(card.center().x() - w / 2, y, w, chipHeight);
        painter.save();
        painter.setOpacity(std::clamp(chip, 0.0, 1.0));
        // Grows from 92 % to full size about its own centre, on top of the card's scale: 0.96 at
        // half progress.
        const double s = targetCardLerp(0.92, 1, std::clamp(chip, 0.0, 1.0));
        painter.translate(capsule.center());
        painter.scale(s, s);
        painter.translate(-capsule.center());
        QColor accent = AppColor::accent().resolve(ColorScheme::dark);
        // Multiplies with the painter's opacity, so at half progress the capsule is drawn at 0.44.
        accent.setAlphaF(0.88f);
        painter.fillPath(Painting::capsule(capsule), accent);
        painter.setFont(chipFont());
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, text);
        painter.restore();
    }
}
