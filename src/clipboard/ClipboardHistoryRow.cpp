#include "clipboard/ClipboardHistoryRow.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "clipboard/ClipboardStore.h"
#include "clipboard/ClipboardText.h"
#include "clipboard/ClipboardWindowTexts.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/TextLayoutCache.h"
#include "kit/Theme.h"

namespace {

constexpr double padH = 14;
constexpr double padV = 10;
constexpr double rowSpacing = 12;
constexpr double leadingWidth = 44;
constexpr double leadingHeight = 34;
constexpr double metadataHeight = 16;

// The pin and delete buttons: a symbol on a 28 × 28 rounded tile.
class TileButton final : public QAbstractButton {
public:
    explicit TileButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setFocusPolicy(Qt::TabFocus);
        HandCursor::install(this);
    }
    void setLook(const QString &symbol, const DynamicColor &symbolColor, const DynamicColor &fill)
    {
        m_symbol = symbol;
        m_symbolColor = symbolColor;
        m_fill = fill;
        update();
    }
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            painter.setOpacity(0.82);
        const KitStyle style = KitStyle::of(this);
        painter.fillPath(Painting::continuousRoundedRect(QRectF(rect()), 7), m_fill.resolve(style));
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(11.5, QRectF(rect()).center()), m_symbol,
                              m_symbolColor.resolve(style));
    }

private:
    QString m_symbol;
    DynamicColor m_symbolColor;
    DynamicColor m_fill;
};

} // namespace

ClipboardHistoryRow::ClipboardHistoryRow(ClipboardStore &store, QWidget *parent)
    : HoverTracking(parent), m_record(store, this)
{
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_plainButton = new AppButton(AppButtonRole::secondary, {}, this);
    m_plainButton->setSymbol(QStringLiteral("textformat"), 10);
    m_plainButton->setSpacing(4);
    m_copyButton = new AppButton(AppButtonRole::secondary, {}, this);
    m_copyButton->setSymbol(QStringLiteral("doc.on.doc"), 10.5);
    m_copyButton->setSpacing(4);
    m_copyButton->setStableTitle(QStringLiteral("复制"), QStringLiteral("已复制"));
    m_pinButton = new TileButton(this);
    m_deleteButton = new TileButton(this);
    static_cast<TileButton *>(m_deleteButton)
        ->setLook(QStringLiteral("trash"), AppColor::textSecondary(), AppColor::controlFill());
    m_deleteButton->setToolTip(QStringLiteral("删除此记录"));
    m_deleteButton->setAccessibleName(QStringLiteral("删除"));
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(m_plainButton),
                                    static_cast<QAbstractButton *>(m_copyButton), m_pinButton, m_deleteButton})
        HandCursor::install(button);

    connect(m_plainButton, &QAbstractButton::clicked, this, [this] {
        if (const std::function<void()> callback = m_callbacks.onCopyPlainText)
            callback();
    });
    connect(m_copyButton, &QAbstractButton::clicked, this, [this] {
        if (const std::function<void()> callback = m_callbacks.onCopy)
            callback();
    });
    connect(m_pinButton, &QAbstractButton::clicked, this, [this] {
        if (const std::function<void()> callback = m_callbacks.onTogglePin)
            callback();
    });
    connect(m_deleteButton, &QAbstractButton::clicked, this, [this] {
        if (const std::function<void()> callback = m_callbacks.onDelete)
            callback();
    });
}

ClipboardHistoryRow::~ClipboardHistoryRow() = default;

void ClipboardHistoryRow::setItem(const ClipboardItem &item, const Flags &flags)
{
    if (item == m_record.item() && flags == m_flags)
        return;
    const bool heightChanges = ClipboardWindowTexts::rowTitle(item) != ClipboardWindowTexts::rowTitle(m_record.item());
    m_record.setItem(item);
    m_flags = flags;
    m_linesCache.reset();
    m_record.loadThumbnail(QSizeF(leadingWidth, leadingHeight), ClipboardThumbnailSlot::Fit::covering,
                           [this](bool) { update(); });
    syncButtons();
    setAccessibleName(title());
    if (heightChanges)
        updateGeometry();
    update();
}

void ClipboardHistoryRow::syncButtons()
{
    m_buttonsWidth = -1;
    const bool isFile = item().kind == ClipboardItemKind::file;
    m_plainButton->setVisible(item().canCopyAsPlainText());
    m_plainButton->setStableTitle(isFile ? QStringLiteral("路径") : QStringLiteral("纯文本"), QStringLiteral("已复制"));
    m_plainButton->setTitleActive(m_flags.isCopiedPlain);
    m_plainButton->setRole(m_flags.isCopiedPlain ? AppButtonRole::primary : AppButtonRole::secondary);
    m_plainButton->setSymbol(m_flags.isCopiedPlain ? QStringLiteral("checkmark") : QStringLiteral("textformat"), 10);
    m_plainButton->setToolTip(isFile ? QStringLiteral("复制文件路径文本") : QStringLiteral("去除排版，仅复制纯文本"));

    m_copyButton->setTitleActive(m_flags.isCopiedPrimary);
    m_copyButton->setRole(m_flags.isCopiedPrimary ? AppButtonRole::primary : AppButtonRole::secondary);
    m_copyButton->setSymbol(m_flags.isCopiedPrimary ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), 10.5);

    auto *pin = static_cast<TileButton *>(m_pinButton);
    if (item().isPinned)
        pin->setLook(QStringLiteral("pin.fill"), AppColor::accent(), AppColor::accentSoft());
    else
        pin->setLook(QStringLiteral("pin"), AppColor::textSecondary(), AppColor::controlFill());
    pin->setToolTip(item().isPinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶记录"));
    pin->setAccessibleName(item().isPinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"));
    layoutButtons();
}

void ClipboardHistoryRow::layoutButtons()
{
    double x = width() - padH;
    const double cy = padV + (height() - 2 * padV - (m_flags.showsDivider ? 0.5 : 0)) / 2;
    QList<QWidget *> buttons{m_deleteButton, m_pinButton, m_copyButton};
    if (m_plainButton->isVisibleTo(this))
        buttons << m_plainButton;
    for (QWidget *button : buttons) {
        const QSize size = button->sizeHint();
        x -= size.width();
        button->setGeometry(QRect(int(std::round(x)), int(std::round(cy - size.height() / 2.0)), size.width(),
                                  size.height()));
        x -= 6;
    }
}

double ClipboardHistoryRow::textColumnWidth() const
{
    if (m_buttonsWidth < 0) {
        m_buttonsWidth = m_deleteButton->sizeHint().width() + 6 + m_pinButton->sizeHint().width() + 6
                         + m_copyButton->sizeHint().width();
        if (item().canCopyAsPlainText())
            m_buttonsWidth += 6 + m_plainButton->sizeHint().width();
    }
    const double buttons = m_buttonsWidth;
    return std::max(40.0, width() - 2 * padH - leadingWidth - 2 * rowSpacing - buttons);
}

QString ClipboardHistoryRow::title() const
{
    return ClipboardWindowTexts::rowTitle(item());
}

QString ClipboardHistoryRow::leadingSymbol() const
{
    switch (item().kind) {
    case ClipboardItemKind::image:
        return QStringLiteral("photo");
    case ClipboardItemKind::file:
        return QStringLiteral("folder");
    case ClipboardItemKind::text:
        return item().rtfFileName || item().htmlFileName ? QStringLiteral("doc.richtext")
                                                         : QStringLiteral("text.alignleft");
    }
    return {};
}

QStringList ClipboardHistoryRow::metadataTexts() const
{
    QStringList texts;
    if (m_flags.isActiveOnPasteboard)
        texts << QStringLiteral("当前");
    if (item().isPinned)
        texts << QStringLiteral("置顶");
    if (item().kind == ClipboardItemKind::text)
        texts << item().formatBadges();
    if (item().sourceAppName && !item().sourceAppName->isEmpty())
        texts << *item().sourceAppName;
    if (const std::optional<QString> detail = ClipboardWindowTexts::rowDetailLabel(item()))
        texts << QStringLiteral("· ") + *detail;
    texts << QStringLiteral("· ") + m_record.ageText();
    return texts;
}

QStringList ClipboardHistoryRow::titleLines(double width) const
{
    // Layouts ask for the height several times per pass: the lines are
    // kept for the last width.
    if (m_linesCache && m_linesCache->width == width)
        return m_linesCache->lines;
    const QStringList lines = layoutTitleLines(width);
    m_linesCache = LinesCache{width, lines};
    return lines;
}

QStringList ClipboardHistoryRow::layoutTitleLines(double width) const
{
    const QString text = title();
    const QFont f = AppFonts::font(KitEnvironment::fontPreference(this), 13.5, QFont::Medium);
    if (text.isEmpty())
        return {QString()};
    const int maxLines = item().kind == ClipboardItemKind::text ? 2 : 1;
    const QStringList lines = ClipboardText::layoutPreviewLines(text, f, width, maxLines);
    return lines.isEmpty() ? QStringList{QString()} : lines;
}

int ClipboardHistoryRow::heightForWidth(int) const
{
    const QFont f = AppFonts::font(KitEnvironment::fontPreference(this), 13.5, QFont::Medium);
    const double lineHeight = QFontMetricsF(f).lineSpacing();
    const double lines = double(titleLines(textColumnWidth()).size());
    const double text = lines * lineHeight + 4 + metadataHeight;
    const double line = std::max({text, leadingHeight, 28.0});
    return int(std::ceil(line + 2 * padV + (m_flags.showsDivider ? 0.5 : 0)));
}

QSize ClipboardHistoryRow::sizeHint() const
{
    const int w = width() > 0 ? width() : 600;
    return QSize(w, heightForWidth(w));
}

void ClipboardHistoryRow::resizeEvent(QResizeEvent *)
{
    layoutButtons();
}

void ClipboardHistoryRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_linesCache.reset();
        m_buttonsWidth = -1;
    }
    QWidget::changeEvent(event);
}

void ClipboardHistoryRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const KitStyle style = KitStyle::of(this);
    const AppFontPreference preference = KitEnvironment::fontPreference(this);
    const QRectF all(rect());
    if (isHovering())
        painter.fillPath(Painting::continuousRoundedRect(all, 9), AppColor::controlFill().opacity(0.6).resolve(style));
    const double lineBottom = all.bottom() - (m_flags.showsDivider ? 0.5 : 0);
    const double cy = (all.top() + lineBottom) / 2;
    if (m_flags.isActiveOnPasteboard)
        painter.fillPath(Painting::capsule(QRectF(4, cy - 13, 2.5, 26)), AppColor::accent().resolve(style));

    // Leading view.
    const QRectF lead(padH, cy - leadingHeight / 2, leadingWidth, leadingHeight);
    painter.fillPath(Painting::continuousRoundedRect(lead, 7), AppColor::controlFill().resolve(style));
    const QColor border = AppColor::border().resolve(style);
    Painting::strokeInside(painter, lead, 7, item().kind == ClipboardItemKind::image ? border : withOpacity(border, 0.6),
                           0.5);
    if (item().kind == ClipboardItemKind::image && m_record.thumbnail().isDrawable()) {
        const QImage &thumbnail = *m_record.thumbnail().image();
        const QSizeF size = thumbnail.size();
        const double scale = std::max(lead.width() / size.width(), lead.height() / size.height());
        const QSizeF drawn = size * scale;
        painter.save();
        painter.setClipPath(Painting::continuousRoundedRect(lead, 6.5));
        painter.drawImage(QRectF(lead.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), thumbnail);
        painter.restore();
    } else if (item().kind == ClipboardItemKind::file && item().filePaths && !item().filePaths->isEmpty()) {
        const QPixmap icon = m_record.store().fileIcon(item().filePaths->first());
        painter.drawPixmap(QRectF(lead.center() - QPointF(12, 12), QSizeF(24, 24)), icon,
                           QRectF(QPointF(0, 0), icon.size()));
    } else {
        const double size = item().kind == ClipboardItemKind::file ? 13.5 : 13;
        const DynamicColor color =
            item().kind == ClipboardItemKind::image ? AppColor::textTertiary() : AppColor::textSecondary();
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(size, lead.center()), leadingSymbol(),
                              color.resolve(style));
    }

    // Text column.
    const double left = lead.right() + rowSpacing;
    const double available = textColumnWidth();
    const QFont titleFont = AppFonts::font(preference, 13.5, QFont::Medium);
    const double lineHeight = QFontMetricsF(titleFont).lineSpacing();
    const QStringList lines = titleLines(available);
    const double textHeight = lines.size() * lineHeight + 4 + metadataHeight;
    double y = cy - textHeight / 2;
    painter.setFont(titleFont);
    painter.setPen(AppColor::textPrimary().resolve(style));
    for (const QString &line : lines) {
        TextLayoutCache::drawText(painter, QRectF(left, y, available, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
    y += 4;
    const double my = y + metadataHeight / 2;
    double x = left;
    const double right = left + available;
    const auto capsuleBadge = [&](const QString &text, const QFont &f, const QColor &textColor, const QColor &fill,
                                  const QString &symbol, bool capsule) {
        const double symbolWidth = symbol.isEmpty() ? 0 : 8.5 + 2.5;
        const QRectF badge(x, my - 8, AppFonts::advance(f, text) + symbolWidth + 10, 16);
        if (badge.right() > right)
            return;
        painter.fillPath(capsule ? Painting::capsule(badge) : Painting::continuousRoundedRect(badge, 4), fill);
        if (!symbol.isEmpty())
            SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(8.5, QPointF(badge.left() + 5 + 4.25, my)),
                                  symbol, textColor);
        painter.setFont(f);
        painter.setPen(textColor);
        painter.drawText(QRectF(badge.left() + 5 + symbolWidth, badge.top(), badge.width() - 10 - symbolWidth + 1, 16),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        x = badge.right() + 6;
    };
    if (m_flags.isActiveOnPasteboard)
        capsuleBadge(QStringLiteral("当前"), AppFonts::font(10, QFont::Medium), AppColor::accent().resolve(style),
                     AppColor::accentSoft().resolve(style), {}, true);
    if (item().isPinned)
        capsuleBadge(QStringLiteral("置顶"), AppFonts::font(10, QFont::Medium), AppColor::textSecondary().resolve(style),
                     AppColor::controlFill().resolve(style), QStringLiteral("pin.fill"), true);
    if (item().kind == ClipboardItemKind::text)
        for (const QString &badge : item().formatBadges())
            capsuleBadge(badge, AppFonts::font(9.5, QFont::Medium, FontDesign::rounded),
                         AppColor::textSecondary().resolve(style), AppColor::controlFill().resolve(style), {}, false);
    const QFont small = AppFonts::font(preference, 12, QFont::Normal);
    const QFontMetricsF smallMetrics(small);
    painter.setFont(small);
    // The age always shows; the source and detail take what is left.
    const QString ageText = metadataTexts().constLast();
    const double ageWidth = smallMetrics.horizontalAdvance(ageText);
    double budget = right - x - ageWidth - 6;
    if (item().sourceAppName && !item().sourceAppName->isEmpty() && budget > 10) {
        const QString source = smallMetrics.elidedText(*item().sourceAppName, Qt::ElideRight, budget);
        painter.setPen(AppColor::textSecondary().resolve(style));
        painter.drawText(QRectF(x, my - 8, budget, 16), Qt::AlignLeft | Qt::AlignVCenter, source);
        x += smallMetrics.horizontalAdvance(source) + 6;
        budget = right - x - ageWidth - 6;
    }
    painter.setPen(AppColor::textTertiary().resolve(style));
    if (const std::optional<QString> detail = ClipboardWindowTexts::rowDetailLabel(item()); detail && budget > 10) {
        const QString text = smallMetrics.elidedText(QStringLiteral("· ") + *detail, Qt::ElideMiddle, budget);
        painter.drawText(QRectF(x, my - 8, budget, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += smallMetrics.horizontalAdvance(text) + 6;
    }
    painter.drawText(QRectF(x, my - 8, std::max(0.0, right - x), 16), Qt::AlignLeft | Qt::AlignVCenter,
                     smallMetrics.elidedText(ageText, Qt::ElideRight, std::max(0.0, right - x)));

    if (m_flags.showsDivider)
        painter.fillRect(QRectF(68, all.bottom() - 0.5, all.width() - 68 - 14, 0.5), AppColor::divider().resolve(style));
}
