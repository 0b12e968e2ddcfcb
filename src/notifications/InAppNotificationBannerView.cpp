#include "notifications/InAppNotificationBannerView.h"

#include "kit/AppColor.h"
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

QFont systemFont(double pointSize, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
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
    // The row sits under the grabber between 17 pt sides and 12 pt at the
    // bottom; the texts start 14 pt right of the 46 pt badge.
    const double rowTop = 21;
    const double rowHeight = H - 12 - rowTop;
    const double textLeft = 17 + 46 + 14;
    const double textWidth = W - 17 - textLeft;
    BannerTexts texts;
    texts.titleFont = systemFont(16, QFont::Bold);
    texts.messageFont = systemFont(13, QFont::Medium);
    const QFontMetricsF titleMetrics(texts.titleFont);
    texts.messageLines = wrapped(payload.message, texts.messageFont, textWidth, 2);
    // Shrink to 0.86 of the size before eliding when the text needs it.
    if (!texts.messageLines.isEmpty() && texts.messageLines.last().endsWith(QChar(0x2026))) {
        texts.messageFont.setPointSizeF(13 * 0.86);
        texts.messageLines = wrapped(payload.message, texts.messageFont, textWidth, 2);
    }
    const QFontMetricsF messageMetrics(texts.messageFont);
    const double blockHeight = titleMetrics.height() + 4 + messageMetrics.height() * texts.messageLines.size();
    double y = rowTop + (rowHeight - blockHeight) / 2;
    texts.titleText = titleMetrics.elidedText(payload.title, Qt::ElideRight, textWidth);
    texts.title = QRectF(textLeft, y, textWidth, titleMetrics.height());
    y += titleMetrics.height() + 4;
    for (qsizetype i = 0; i < texts.messageLines.size(); ++i) {
        texts.lines << QRectF(textLeft, y, textWidth, messageMetrics.height());
        y += messageMetrics.height();
    }
    return texts;
}

QVariantList InAppNotificationBannerView::layoutBoxes() const
{
    const BannerTexts texts = bannerTexts(m_payload);
    QVariantList boxes{QVariantMap{{QStringLiteral("name"), QStringLiteral("title")},
                                   {QStringLiteral("rect"), texts.title},
                                   {QStringLiteral("text"), texts.titleText},
                                   {QStringLiteral("font"), texts.titleFont}}};
    for (qsizetype i = 0; i < texts.messageLines.size(); ++i)
        boxes << QVariantMap{{QStringLiteral("name"), QStringLiteral("message line %1").arg(i + 1)},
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

    // Grabber: 52 × 4, 2 pt under the top padding of 8.
    p.setPen(Qt::NoPen);
    p.setBrush(whiteColor(0.24));
    p.drawRoundedRect(QRectF((W - 52) / 2, 10, 52, 4), 2, 2);

    // The row sits under the grabber (7 pt spacing), between 17 pt sides and
    // 12 pt at the bottom: 14 + 7 = 21 to 76.
    const double rowTop = 21;
    const double rowHeight = H - 12 - rowTop;
    const QRectF badge(17, rowTop + (rowHeight - 46) / 2, 46, 46);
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
    const BannerTexts texts = bannerTexts(payload);
    p.setPen(Qt::white);
    p.setFont(texts.titleFont);
    p.drawText(QPointF(texts.title.left(), texts.title.top() + QFontMetricsF(texts.titleFont).ascent()),
               texts.titleText);
    p.setPen(whiteColor(0.66));
    p.setFont(texts.messageFont);
    const QFontMetricsF messageMetrics(texts.messageFont);
    for (qsizetype i = 0; i < texts.messageLines.size(); ++i)
        p.drawText(QPointF(texts.lines.at(i).left(), texts.lines.at(i).top() + messageMetrics.ascent()),
                   texts.messageLines.at(i));
    p.restore();
}
