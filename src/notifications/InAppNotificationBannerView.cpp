#include "notifications/InAppNotificationBannerView.h"

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace {
constexpr double W = InAppNotificationWindowController::bannerWidth;
constexpr double H = InAppNotificationWindowController::bannerHeight;

QFont systemFont(double size, QFont::Weight weight)
{
    return AppFonts::font(size, weight);
}

// The card's padding: 8 on top, 17 at the sides, 12 at the bottom; inside it
// the grabber (2 above it, 4 high), 7 of spacing, then the row of the badge
// and the texts.
constexpr double padTop = 8;
constexpr double padSide = 17;
constexpr double padBottom = 12;
constexpr double grabberAbove = 2;
constexpr double grabberHeight = 4;
constexpr double rowSpacing = 7;
constexpr double badgeSize = 46;
constexpr double textSpacing = 4;
// The tallest row that leaves the padding free.
constexpr double rowLimit = H - padTop - grabberAbove - grabberHeight - rowSpacing - padBottom;

// One line of text is 1.2 times its size high: a Chinese line then sits like
// a system line, where the CJK face's own line height (about 1.45) would
// push a second message line into the bottom padding.
double lineHeight(const QFont &font)
{
    return 1.2 * AppFonts::logicalSize(font);
}

// Where the text's baseline goes in its line: capitals and ideographs centred.
double baselineIn(const QRectF &line, const QFont &font)
{
    return line.top() + (line.height() + QFontMetricsF(font).capHeight()) / 2;
}

// Where the card's pieces go: the padded content is centred in the card, as
// the row is when it is lower than the tallest one.
struct CardLayout {
    double grabberTop;
    QRectF row;
};
CardLayout cardLayout(double columnHeight)
{
    const double rowHeight = std::min(std::max(badgeSize, columnHeight), rowLimit);
    const double content = padTop + grabberAbove + grabberHeight + rowSpacing + rowHeight + padBottom;
    const double top = (H - content) / 2;
    return {top + padTop + grabberAbove,
            QRectF(padSide, top + padTop + grabberAbove + grabberHeight + rowSpacing, W - 2 * padSide, rowHeight)};
}

// Up to `maxLines` lines of plain text; the last one is elided.
QList<QString> wrapped(const QString &text, const QFont &font, double width, int maxLines)
{
    QList<QString> lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            consumed = int(text.size());
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    Q_UNUSED(consumed);
    // No lone character on the last line: the line above gives it one more.
    if (lines.size() >= 2 && !lines.last().endsWith(QChar(0x2026)) && lines.last().size() == 1
        && lines.at(lines.size() - 2).size() >= 3) {
        QString &above = lines[lines.size() - 2];
        const int take = above.back().isLowSurrogate() ? 2 : 1;
        // Only where the two were written together (not across a space).
        if (text.contains(above.right(take) + lines.last())) {
            lines.last().prepend(above.right(take));
            above.chop(take);
        }
    }
    return lines;
}
} // namespace

InAppNotificationBannerView::InAppNotificationBannerView(const InAppNotificationPayload &payload, QWidget *parent)
    : QWidget(parent), m_payload(payload)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(int(W), int(H));
}

void InAppNotificationBannerView::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

QPainterPath InAppNotificationBannerView::outline()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, W, H), 25, 25);
    return path;
}

InAppNotificationBannerView::BannerTexts InAppNotificationBannerView::bannerTexts(const InAppNotificationPayload &payload)
{
    // The texts start 14 right of the badge and end at the side padding.
    const double textLeft = padSide + badgeSize + 14;
    const double textWidth = W - padSide - textLeft;
    BannerTexts texts;
    texts.titleFont = systemFont(16, QFont::Bold);
    texts.messageFont = systemFont(13, QFont::Medium);
    const QFontMetricsF titleMetrics(texts.titleFont);
    texts.messageLines = wrapped(payload.message, texts.messageFont, textWidth, 2);
    // Shrink to 0.86 of the size before eliding when the text needs it.
    if (!texts.messageLines.isEmpty() && texts.messageLines.last().endsWith(QChar(0x2026))) {
        texts.messageFont = systemFont(13 * 0.86, QFont::Medium);
        texts.messageLines = wrapped(payload.message, texts.messageFont, textWidth, 2);
    }
    const double titleHeight = lineHeight(texts.titleFont);
    const double messageHeight = lineHeight(texts.messageFont);
    const double blockHeight = titleHeight + textSpacing + messageHeight * double(texts.messageLines.size());
    const QRectF row = cardLayout(blockHeight).row;
    double y = row.top() + (row.height() - blockHeight) / 2;
    texts.titleText = titleMetrics.elidedText(payload.title, Qt::ElideRight, textWidth);
    texts.title = QRectF(textLeft, y, textWidth, titleHeight);
    y += titleHeight + textSpacing;
    for (qsizetype i = 0; i < texts.messageLines.size(); ++i) {
        texts.lines << QRectF(textLeft, y, textWidth, messageHeight);
        y += messageHeight;
    }
    texts.badge = QRectF(row.left(), row.top() + (row.height() - badgeSize) / 2, badgeSize, badgeSize);
    texts.grabber = QRectF((W - 52) / 2, cardLayout(blockHeight).grabberTop, 52, grabberHeight);
    texts.content = QRectF(padSide, padTop, W - 2 * padSide, H - padTop - padBottom);
    return texts;
}

QVariantList InAppNotificationBannerView::layoutBoxes() const
{
    const BannerTexts texts = bannerTexts(m_payload);
    // The texts stay inside the padding.
    QVariantList boxes{QVariantMap{{QStringLiteral("name"), QStringLiteral("content")},
                                   {QStringLiteral("rect"), texts.content}},
                       QVariantMap{{QStringLiteral("name"), QStringLiteral("title")},
                                   {QStringLiteral("parent"), QStringLiteral("content")},
                                   {QStringLiteral("rect"), texts.title},
                                   {QStringLiteral("text"), texts.titleText},
                                   {QStringLiteral("font"), texts.titleFont}}};
    for (qsizetype i = 0; i < texts.messageLines.size(); ++i)
        boxes << QVariantMap{{QStringLiteral("name"), QStringLiteral("message line %1").arg(i + 1)},
                             {QStringLiteral("parent"), QStringLiteral("content")},
                             {QStringLiteral("rect"), texts.lines.at(i)},
                             {QStringLiteral("text"), texts.messageLines.at(i)},
                             {QStringLiteral("font"), texts.messageFont}};
    return boxes;
}

void InAppNotificationBannerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintFrame(painter);
}

void InAppNotificationBannerView::paintFrame(QPainter &painter)
{
    if (m_opacity <= 0)
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (m_card.isNull() || m_card.devicePixelRatioF() != dpr) {
        m_card = QImage(QSize(int(std::ceil(W * dpr)), int(std::ceil(H * dpr))), QImage::Format_ARGB32_Premultiplied);
        m_card.setDevicePixelRatio(dpr);
        m_card.fill(Qt::transparent);
        QPainter card(&m_card);
        paintBanner(card, m_payload, 1);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * m_opacity);
    painter.drawImage(QPointF(0, 0), m_card);
    painter.restore();
}

void InAppNotificationBannerView::paintBanner(QPainter &p, const InAppNotificationPayload &payload, double opacity)
{
    if (opacity <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(opacity);

    const QPainterPath shape = outline();
    QLinearGradient fill(0, 0, W, H);
    fill.setColorAt(0, QColor::fromRgbF(0.075f, 0.082f, 0.092f, 0.98f));
    fill.setColorAt(1, blackColor(0.96));
    p.fillPath(shape, fill);
    // Inside borders: 1 pt white at 0.1, then a softer 2 pt one at 0.04.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(whiteColor(0.1), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, W - 1, H - 1), 24.5, 24.5);
    p.setPen(QPen(whiteColor(0.04), 2));
    p.drawRoundedRect(QRectF(1, 1, W - 2, H - 2), 24, 24);

    const BannerTexts texts = bannerTexts(payload);
    // Grabber: 52 × 4 under the top padding.
    p.setPen(Qt::NoPen);
    p.setBrush(whiteColor(0.24));
    p.drawRoundedRect(texts.grabber, 2, 2);

    const QRectF badge = texts.badge;
    const QColor accent = inAppNotificationAccent(payload.kind);
    // Shadow in the accent, radius 8, 3 pt down (an approximation by rings).
    for (int i = 4; i >= 1; --i) {
        QColor shade = accent;
        shade.setAlphaF(0.28f * 0.18f);
        p.setBrush(shade);
        p.drawEllipse(badge.translated(0, 3).adjusted(-i, -i, i, i));
    }
    QColor top = accent;
    top.setAlphaF(0.95f);
    QColor bottom = accent;
    bottom.setAlphaF(0.72f);
    QLinearGradient badgeFill(badge.topLeft(), badge.bottomRight());
    badgeFill.setColorAt(0, top);
    badgeFill.setColorAt(1, bottom);
    p.setBrush(badgeFill);
    p.drawEllipse(badge);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(whiteColor(0.18), 1));
    p.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
    SymbolRegistry::paint(p, QRectF(badge.center() - QPointF(11, 11), QSizeF(22, 22)),
                          inAppNotificationSymbol(payload.kind), Qt::white);

    // Texts: title 16 bold, message 13 medium at 0.66, two lines.
    p.setPen(Qt::white);
    p.setFont(texts.titleFont);
    p.drawText(QPointF(texts.title.left(), baselineIn(texts.title, texts.titleFont)), texts.titleText);
    p.setPen(whiteColor(0.66));
    p.setFont(texts.messageFont);
    for (qsizetype i = 0; i < texts.messageLines.size(); ++i)
        p.drawText(QPointF(texts.lines.at(i).left(), baselineIn(texts.lines.at(i), texts.messageFont)),
                   texts.messageLines.at(i));
    p.restore();
}
