/*
 * Draws the island's shortcuts card: a header, two rows for the slots and a notice strip that can
 * cover the bottom. Data flows one way, from the store through rebuild() into the rows and the
 * strip; a click goes back to the store as a run or a stop, or asks the settings to open when the
 * row is empty. The store's signals lead to a full rebuild() rather than to partial updates, which
 * ends by placing the children again, because row heights and the notice text may have changed.
 * The helpers at the top break and draw text by hand, since names and notices may take more than
 * one line.
 */
#include "shortcuts/ShortcutsCardView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "core/settings/IslandSettings.h"
#include "foundation/AnimatedValue.h"
#include "foundation/UserDefaults.h"
#include "kit/ActivitySpinner.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/SymbolRegistry.h"
#include "shortcuts/ShortcutNoticeLayout.h"
#include "shortcuts/ShortcutsStore.h"

namespace {
QColor white(double alpha) { return whiteColor(alpha); }
QColor withAlpha(QColor color, double alpha)
{
    // Replaces the colour's alpha rather than multiplying it, so an already translucent colour
    // does not get fainter still.
    color.setAlphaF(float(alpha));
    return color;
}

// Where the first `maxLines` lines of `text` start, laid out in `width`.
QList<int> lineStarts(const QString &text, const QFont &font, double width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<int> starts;
    while (starts.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the next createLine(), because it decides where this line
        // ends and the next one starts.
        line.setLineWidth(width);
        starts.append(line.textStart());
    }
    layout.endLayout();
    return starts;
}

// Up to `maxLines` lines laid out in `width`, the last one elided at the
// tail when text is left over. Line breaks in the text start new lines; no
// piece holds one.
QStringList layoutLines(const QString &source, const QFont &font, double width, int maxLines)
{
    const QString text = ShortcutNoticeLayout::withLineSeparators(source);
    // One line more than wanted is asked for, just to learn whether text is left over. With
    // maxLines 2 and starts 0, 9 and 17, the first piece is characters 0 to 8 and the second is
    // everything from 9 on, elided.
    const QList<int> starts = lineStarts(text, font, width, maxLines + 1);
    const QFontMetricsF metrics(font);
    QStringList pieces;
    for (int i = 0; i < std::min<int>(int(starts.size()), maxLines); ++i) {
        const bool last = i == maxLines - 1;
        if (last && starts.size() > maxLines) {
            // The rest on one line, cut with an ellipsis.
            pieces.append(metrics.elidedText(text.mid(starts[i]).simplified(), Qt::ElideRight, width));
            break;
        }
        // The last line found has no successor to mark its end, so it runs to the end of the text.
        const int end = i + 1 < starts.size() ? starts[i + 1] : int(text.size());
        pieces.append(text.mid(starts[i], end - starts[i]).simplified());
    }
    return pieces;
}

// Draws `lines`, one under the other, centred vertically in `rect`.
void drawLines(QPainter &painter, const QRectF &rect, const QStringList &lines, const QFont &font)
{
    const QFontMetricsF metrics(font);
    // Two lines of height 13 around a centre of 20 start at 7. A block taller than the rectangle
    // sticks out equally above and below.
    double y = rect.center().y() - lines.size() * metrics.height() / 2;
    painter.setFont(font);
    for (const QString &line : lines) {
        painter.drawText(QRectF(rect.left(), y, rect.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += metrics.height();
    }
}
} // namespace

ShortcutCardRow::ShortcutCardRow(QWidget *parent)
    : QWidget(parent)
    , m_press(new AnimatedValue(0, this))
    , m_spinner(new ActivitySpinner(this))
{
    HandCursor::install(this);
    m_spinner->setColor(Qt::white);
    m_spinner->setScale(0.62);
    m_spinner->hide();
    // The press animation has no drawing of its own; each new value just repaints the row, which
    // reads it through drawnOpacity() and drawnScale().
    connect(m_press, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

void ShortcutCardRow::setShortcut(const std::optional<ShortcutItem> &item, const QColor &color, const QString &symbol,
                                  bool running, bool stoppable)
{
    m_item = item;
    m_color = color;
    m_symbol = symbol;
    // An empty row is not running, whatever the caller passes, so it stays enabled and can open
    // the settings.
    m_running = item && running;
    // While its tool runs, the row stops it; after that it waits out the hold.
    m_stoppable = m_running && stoppable;
    setEnabled(!m_running || m_stoppable);
    // A disabled widget receives no mouse release, so a press in progress has to be undone here or
    // the row would stay drawn as pressed.
    if (!isEnabled() && m_pressed)
        setPressed(false);
    m_spinner->setVisible(m_running);
    m_spinner->setRunning(m_running);
    if (item) {
        // The name alone is escaped, because a tooltip may be taken for rich text; the accessible
        // name below is plain and uses it as it is.
        setToolTip((m_stoppable ? QStringLiteral("停止“") : QStringLiteral("运行“")) + item->name.toHtmlEscaped()
                   + QStringLiteral("”"));
        setAccessibleName(QStringLiteral("运行快捷指令 ") + item->name);
        setAccessibleDescription(m_running ? QStringLiteral("正在运行") : QStringLiteral("未运行"));
    } else {
        setToolTip(QStringLiteral("打开快捷指令设置"));
        setAccessibleName(QStringLiteral("添加快捷指令"));
        setAccessibleDescription(QString());
    }
    setFixedHeight(item ? 40 : 32);
    // Called directly because a height that stays the same brings no resize event, and a hidden
    // widget gets its event later. The handler does not use its argument, so null will do.
    resizeEvent(nullptr);
    update();
}

double ShortcutCardRow::pressProgress() const { return m_press->value(); }
// Runs linearly from 1 at rest to the pressed value at progress 1: with a pressed opacity of 0.8,
// half way gives 0.9. The scale below follows the same rule.
double ShortcutCardRow::drawnOpacity() const { return 1 - (1 - pressedOpacity) * m_press->value(); }
double ShortcutCardRow::drawnScale() const { return 1 - (1 - pressedScale) * m_press->value(); }

void ShortcutCardRow::setPressed(bool pressed)
{
    m_pressed = pressed;
    m_press->set(pressed ? 1 : 0, Animation::easeOut(pressDuration));
}

QPainterPath ShortcutCardRow::shape() const
{
    QPainterPath path;
    // The same radii as the painted backgrounds, so a click in a cut-off corner does not count as
    // a hit.
    const double radius = m_item ? 10 : 9;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    return path;
}

void ShortcutCardRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !shape().contains(event->position())) {
        // An ignored press travels on to the parent widget, and the row takes no part in the
        // release that follows.
        event->ignore();
        return;
    }
    setPressed(true);
}

void ShortcutCardRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    // The press ends before the signal goes out, as the click may lead to setShortcut() on this
    // very row. Releasing outside the shape or with another button ends the press without a click.
    setPressed(false);
    if (event->button() == Qt::LeftButton && shape().contains(event->position()) && isEnabled())
        Q_EMIT clicked();
}

void ShortcutCardRow::resizeEvent(QResizeEvent *)
{
    // The tile is 24 × 24 at 7 from the leading edge, centred vertically.
    m_spinner->setGeometry(QRect(7, (height() - 24) / 2, 24, 24));
}

void ShortcutCardRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    const QPointF center = QRectF(rect()).center();
    // Moving the centre to the origin and back makes the row shrink around its middle instead of
    // towards the top left corner. The spinner is a child widget and is not scaled along.
    painter.translate(center);
    painter.scale(drawnScale(), drawnScale());
    painter.translate(-center);
    const QRectF bounds = QRectF(rect());
    if (!m_item) {
        QPainterPath path;
        path.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        painter.fillPath(path, white(0.045));
        QPen dash(white(0.22), 1);
        dash.setDashPattern({4, 3});
        painter.strokePath(path, dash);
        const double iconSize = 11.5;
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(iconSize, {9 + iconSize / 2, center.y()}),
                              QStringLiteral("plus.circle.fill"), white(0.72));
        painter.setPen(white(0.72));
        const QFont font = AppFonts::font(10, QFont::DemiBold, FontDesign::rounded);
        painter.setFont(font);
        // The text starts after the margin, icon and gap, at 9 + 11.5 + 7 = 27.5, and keeps 9 free
        // on the right. A row 180 wide leaves 143.5 for it before it is elided.
        const double textLeft = 9 + iconSize + 7;
        painter.drawText(QRectF(textLeft, 0, width() - textLeft - 9, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(QStringLiteral("添加快捷指令"), Qt::ElideRight,
                                                        width() - textLeft - 9));
        return;
    }
    QPainterPath path;
    path.addRoundedRect(bounds, 10, 10);
    QLinearGradient fill(bounds.topLeft(), bounds.topRight());
    fill.setColorAt(0, withAlpha(m_color, 0.16));
    fill.setColorAt(1, white(0.075));
    painter.fillPath(path, fill);
    QLinearGradient border(bounds.topLeft(), bounds.topRight());
    border.setColorAt(0, withAlpha(m_color, 0.28));
    border.setColorAt(1, white(0.09));
    QPainterPath inner;
    // Inset by half the 0.6 pen width, radius included, so the border lies fully inside the row.
    inner.addRoundedRect(bounds.adjusted(0.3, 0.3, -0.3, -0.3), 9.7, 9.7);
    painter.strokePath(inner, QPen(QBrush(border), 0.6));

    const QRectF tile(7, center.y() - 12, 24, 24);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 7, 7);
    QLinearGradient tileFill(tile.topLeft(), tile.bottomRight());
    tileFill.setColorAt(0, m_color);
    tileFill.setColorAt(1, withAlpha(m_color, 0.76));
    painter.fillPath(tilePath, tileFill);
    // While the shortcut runs, the spinner widget lies over the tile, so the symbol is left out
    // beneath it.
    if (!m_running)
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10.5, tile.center()), m_symbol, Qt::white);

    const QRectF glyph(width() - 7 - 19, center.y() - 9.5, 19, 19);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.11));
    painter.drawEllipse(glyph);
    // Stoppable is tested first because it implies running. A run that can no longer be stopped
    // shows the dimmed ellipsis, matching the disabled state set in setShortcut().
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(8.5, glyph.center()),
                          m_stoppable ? QStringLiteral("stop.fill")
                          : m_running ? QStringLiteral("ellipsis")
                                      : QStringLiteral("play.fill"),
                          white(m_running && !m_stoppable ? 0.5 : 0.92));

    painter.setPen(white(0.94));
    const double textLeft = tile.right() + 7;
    // The name gets what the tile and the glyph leave over: in a row 200 wide it starts at 38 and
    // ends at 167, which is 129 wide.
    const QRectF textRect(textLeft, 4, glyph.left() - 7 - textLeft, height() - 8);
    const QFont font = AppFonts::font(10.5, QFont::DemiBold);
    drawLines(painter, textRect, layoutLines(m_item->name, font, textRect.width(), 2), font);
}

namespace {
// Shows the store's notice across the bottom of the card. One cached line layout serves both the
// height calculation and the painting, so the strip is measured with the lines it draws.
class NoticeStrip final : public QWidget {
public:
    explicit NoticeStrip(QWidget *parent)
        : QWidget(parent)
    {
        // Clicks pass through the strip to the row it covers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString &text)
    {
        m_text = text;
        update();
    }
    int heightForWidth(int width) const override
    {
        const double lines = linesAt(width).size();
        // Rounded up so the last line is not cut: two lines of height 11.4 give 22.8 + 10, hence
        // 33. The 10 is the padding above and below that textRect() takes off again.
        return int(std::ceil(lines * QFontMetricsF(font9()).height() + 10));
    }
    // The lines drawn now.
    QStringList shownLines() const { return linesAt(width()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 8, 8);
        // Its dark tint over the island card's own fill, opaque: the row it
        // covers does not show through the text.
        painter.fillPath(path, AppColor::islandCardBottom());
        painter.fillPath(path, blackColor(0.82));
        painter.strokePath(path, QPen(white(0.08), 0.8));
        const double cy = height() / 2.0;
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(9, {7 + 4.5, cy}),
                              QStringLiteral("exclamationmark.triangle.fill"), QColor::fromRgbF(1, 0.584f, 0, 0.85f));
        painter.setPen(white(0.68));
        drawLines(painter, textRect(width(), height()), shownLines(), font9());
    }

private:
    // Padded 7 at the sides and 5 above and below, after the 9-point sign
    // and a gap of 6.
    static QRectF textRect(int width, int height) { return QRectF(7 + 9 + 6, 5, width - 7 - 9 - 6 - 7, height - 10); }
    static QFont font9() { return AppFonts::font(9, QFont::Medium, FontDesign::rounded); }
    // The lines at a strip width, laid out once per text and width.
    QStringList linesAt(int width) const
    {
        // Font and padding are fixed, so text and width are the whole cache key. The initial width
        // of -1 matches no real width and forces the first layout. The members are mutable because
        // const methods fill them.
        if (m_laidOutText != m_text || m_laidOutWidth != width) {
            m_laidOutText = m_text;
            m_laidOutWidth = width;
            m_lines = ShortcutNoticeLayout::lines(m_text, font9(), textRect(width, 0).width());
        }
        return m_lines;
    }
    QString m_text;
    mutable QString m_laidOutText;
    mutable int m_laidOutWidth = -1;
    mutable QStringList m_lines;
};
} // namespace

ShortcutsCardView::ShortcutsCardView(ShortcutsStore &store, IslandSettings &settings, UserDefaults &defaults,
                                     QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_settings(settings)
    , m_defaults(defaults)
    , m_notice(new NoticeStrip(this))
{
    setAccessibleName(QStringLiteral("快捷指令"));
    for (int i = 0; i < 2; ++i) {
        m_rows[i] = new ShortcutCardRow(this);
        connect(m_rows[i], &ShortcutCardRow::clicked, this, [this, i] {
            // The row's state is read at click time, not when the connection is made, so one
            // handler serves a slot that is empty, idle or running.
            const auto &item = m_rows[i]->shortcut();
            if (item && m_rows[i]->isStoppable())
                m_store.stop(item->id);
            else if (item)
                m_store.run(*item);
            else
                m_settings.home().setShortcutsSettingsTrigger(true);
        });
    }
    m_notice->hide();
    connect(&m_store, &ShortcutsStore::slotsChanged, this, &ShortcutsCardView::rebuild);
    connect(&m_store, &ShortcutsStore::runningShortcutIDsChanged, this, &ShortcutsCardView::rebuild);
    connect(&m_store, &ShortcutsStore::noticeChanged, this, &ShortcutsCardView::rebuild);
    connect(&m_store.iconPresetChanges(), &ShortcutIconPresetCenter::iconPresetsDidChange, this,
            &ShortcutsCardView::reloadPresets);
    // Loaded before the first rebuild(), which looks up the icons in this map.
    m_customIconPresets = ShortcutIconPresets::loadSavedPresets(m_defaults);
    rebuild();
}

QString ShortcutsCardView::shortcutSymbol(const QString &name)
{
    // Rows are tried from top to bottom and the first keyword found anywhere in the name wins, so
    // order is priority: "识别歌曲" matches "识别" and gets the waveform, although "歌曲" stands in the
    // next row. The name is lowercased first, so Latin keywords have to be written in lower case.
    static const std::pair<QStringList, const char *> table[] = {
        {{"音乐", "识别"}, "waveform"},
        {{"歌曲", "听歌", "shazam"}, "music.note"},
        {{"图片", "照片", "截图", "相机"}, "photo.fill.on.rectangle.fill"},
        {{"翻译", "translate"}, "character.bubble.fill"},
        {{"文件", "文档", "folder", "file"}, "folder.fill"},
        {{"提醒", "待办", "闹钟"}, "bell.fill"},
        {{"链接", "网页", "url"}, "link"},
        {{"剪贴板", "复制"}, "doc.on.clipboard.fill"},
        {{"天气"}, "cloud.sun.fill"},
    };
    const QString lower = name.toLower();
    for (const auto &[keywords, symbol] : table)
        for (const QString &keyword : keywords)
            if (lower.contains(keyword))
                return QString::fromLatin1(symbol);
    return QStringLiteral("bolt.fill");
}

int ShortcutsCardView::configuredShortcutCount() const
{
    int count = 0;
    for (const auto &slot : m_store.islandSlots())
        count += slot ? 1 : 0;
    return count;
}

std::optional<QString> ShortcutsCardView::shownNotice() const
{
    // isHidden() reports the strip's own state. isVisible() would also be false while the card or
    // its window is not shown, even with a notice set.
    return m_notice->isHidden() ? std::nullopt : std::optional<QString>(m_noticeText);
}

QStringList ShortcutsCardView::shownNoticeLines() const
{
    // The cast relies on the constructor, which creates m_notice as a NoticeStrip.
    return m_notice->isHidden() ? QStringList() : static_cast<NoticeStrip *>(m_notice)->shownLines();
}

void ShortcutsCardView::reloadPresets()
{
    m_customIconPresets = ShortcutIconPresets::loadSavedPresets(m_defaults);
    rebuild();
}

void ShortcutsCardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Reads the saved choices again at each show, so one saved while the card was hidden appears
    // as well.
    reloadPresets();
}

void ShortcutsCardView::rebuild()
{
    const auto &islandSlots = m_store.islandSlots();
    for (int i = 0; i < 2; ++i) {
        // The store may return fewer slots than there are rows; a missing slot counts as empty.
        const std::optional<ShortcutItem> item = i < islandSlots.size() ? islandSlots[i] : std::nullopt;
        if (!item) {
            m_rows[i]->setShortcut(std::nullopt, {}, {}, false);
            continue;
        }
        auto stored = m_customIconPresets.constFind(item->id);
        const ShortcutIconPreset preset =
            stored != m_customIconPresets.cend() ? *stored : ShortcutIconPresets::defaultPreset(item->id);
        // Without a stored choice the colour comes from the default preset for the ID, but the
        // symbol is picked from keywords in the name.
        const QString symbol = stored != m_customIconPresets.cend() ? ShortcutIconPresets::symbolName(*stored)
                                                                    : shortcutSymbol(item->name);
        m_rows[i]->setShortcut(item, ShortcutIconPresets::color(preset), symbol,
                               m_store.runningShortcutIDs().contains(item->id), m_store.isStoppable(item->id));
    }
    setAccessibleDescription(QStringLiteral("快捷指令，已配置 ") + QString::number(configuredShortcutCount())
                             + QStringLiteral(" 个"));
    const auto &notice = m_store.notice();
    m_noticeText = notice ? notice->message : QString();
    static_cast<NoticeStrip *>(m_notice)->setText(m_noticeText);
    m_notice->setVisible(notice.has_value());
    // Comes last because it measures what was just set: the row heights from setShortcut() and the
    // height the notice text needs.
    layoutChildren();
    update();
}

void ShortcutsCardView::layoutChildren()
{
    // The header band, then a gap of 7 before each row; on a card too low
    // for that (the lowest island) the gaps give up the difference, never
    // the rows.
    constexpr int headerBand = 15;
    int rowsHeight = 0;
    for (const ShortcutCardRow *row : m_rows)
        rowsHeight += row->height();
    // Rows of 40 and 32 on a card 120 high leave 33, or 16 a row, which is capped at 7. At a
    // height of 95 the gap is 4, and when the rows do not fit it is 0 rather than negative.
    const int gap = std::clamp((height() - headerBand - rowsHeight) / int(std::size(m_rows)), 0, 7);
    int y = headerBand + gap;
    for (ShortcutCardRow *row : m_rows) {
        row->setGeometry(0, y, width(), row->height());
        y += row->height() + gap;
    }
    // The notice covers the bottom of the card, two lines high at most.
    const int noticeHeight = std::min(m_notice->heightForWidth(width()), height());
    m_notice->setGeometry(0, height() - noticeHeight, width(), noticeHeight);
    // Raised so that the strip is drawn over the rows it covers.
    m_notice->raise();
}

void ShortcutsCardView::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void ShortcutsCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The sign and the title stay within the top 15, the band layoutChildren() keeps clear of
    // rows.
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10.5, {6.5, 7.5}), QStringLiteral("bolt.fill"),
                          QColor::fromRgbF(0.28f, 0.78f, 1.0f));
    painter.setPen(white(0.88));
    painter.setFont(AppFonts::font(11.5, QFont::DemiBold, FontDesign::rounded));
    // The title starts at 19 and leaves 4 on the right; the lower bound of 0 keeps a very narrow
    // card from producing a negative width.
    painter.drawText(QRectF(13 + 6, 0, std::max(0, width() - 19 - 4), 15), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("快捷指令"));
}
