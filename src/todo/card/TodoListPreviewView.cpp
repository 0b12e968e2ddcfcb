#include "todo/card/TodoListPreviewView.h"

#include "foundation/AnimatedValue.h"
#include "kit/SymbolRegistry.h"
#include "todo/card/TodoScheduleCardRules.h"
#include "todo/panel/TodoPanelChrome.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TodoListPreviewView::TodoListPreviewView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TodoListPreview"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
}

void TodoListPreviewView::setContent(Content content, const Animation &animation)
{
    m_content = std::move(content);
    m_pressed = -1;
    const QList<TodoSchedulePreviewItem> rows = visibleItems();
    const bool animated = !animation.isNone();
    // Rows no longer shown leave; the others take their new place.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        RowPresence &row = m_rows[i];
        const auto kept = std::find_if(rows.cbegin(), rows.cend(),
                                       [&](const TodoSchedulePreviewItem &item) { return item.id == row.item.id; });
        if (kept != rows.cend())
            continue;
        if (!animated) {
            dropPresence(i);
            continue;
        }
        row.isLeaving = true;
        row.presence->set(0, animation);
    }
    for (int index = 0; index < rows.size(); ++index) {
        const TodoSchedulePreviewItem &item = rows.at(index);
        const double top = index * (rowHeight() + rowSpacing());
        const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                        [&](const RowPresence &row) { return row.item.id == item.id; });
        if (found != m_rows.end()) {
            found->item = item;
            found->isLeaving = false;
            found->presence->set(1, animation);
            found->top->set(top, animation);
            continue;
        }
        RowPresence row;
        row.item = item;
        row.presence = new AnimatedValue(animated ? 0 : 1, this);
        row.top = new AnimatedValue(top, this);
        connect(row.presence, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
        connect(row.top, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
        AnimatedValue *presence = row.presence;
        connect(presence, &AnimatedValue::settled, this, [this, presence](double value) {
            if (value > 0)
                return;
            for (int i = 0; i < m_rows.size(); ++i) {
                if (m_rows.at(i).presence == presence && m_rows.at(i).isLeaving) {
                    dropPresence(i);
                    update();
                    return;
                }
            }
        });
        row.presence->set(1, animation);
        m_rows.append(row);
    }
    update();
}

void TodoListPreviewView::dropPresence(int index)
{
    RowPresence row = m_rows.takeAt(index);
    row.presence->disconnect(this);
    row.presence->deleteLater();
    row.top->disconnect(this);
    row.top->deleteLater();
}

QList<TodoListPreviewView::PresentedRow> TodoListPreviewView::presentedRows() const
{
    QList<PresentedRow> result;
    for (const RowPresence &row : m_rows) {
        const double opacity = std::clamp(row.presence->value(), 0.0, 1.0);
        result.append({row.item.id, opacity, row.top->value(), transitionOffset * (1 - opacity), row.isLeaving});
    }
    return result;
}

QList<TodoSchedulePreviewItem> TodoListPreviewView::visibleItems() const
{
    return m_content.items.mid(0, TodoListPreviewRules::visibleCount(m_content.maxVisibleItems));
}

std::optional<QString> TodoListPreviewView::footerText() const
{
    return TodoListPreviewRules::footerText(int(m_content.items.size()), m_content.maxVisibleItems,
                                            m_content.todayFooterText);
}

double TodoListPreviewView::rowHeight() const
{
    return m_content.isCompact ? 20 : 24;
}

QRectF TodoListPreviewView::completeButtonRect(const QUuid &id) const
{
    const QList<TodoSchedulePreviewItem> rows = visibleItems();
    const double size = m_content.isCompact ? 9 : 10;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).id != id)
            continue;
        const double top = i * (rowHeight() + rowSpacing());
        // A slightly larger hit area around the small circle.
        return QRectF(0, top + (rowHeight() - size) / 2, size, size).adjusted(-3, -3, 3, 3);
    }
    return {};
}

int TodoListPreviewView::buttonIndexAt(const QPointF &point) const
{
    const QList<TodoSchedulePreviewItem> rows = visibleItems();
    for (int i = 0; i < rows.size(); ++i) {
        if (completeButtonRect(rows.at(i).id).contains(point))
            return i;
    }
    return -1;
}

void TodoListPreviewView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? buttonIndexAt(event->position()) : -1;
    if (m_pressed < 0)
        event->ignore();
}

void TodoListPreviewView::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = std::exchange(m_pressed, -1);
    if (pressed < 0 || buttonIndexAt(event->position()) != pressed)
        return;
    const TodoSchedulePreviewItem item = visibleItems().at(pressed);
    if (item.isCompleted)
        return; // the button is disabled
    if (onComplete)
        onComplete(item);
}

void TodoListPreviewView::mouseMoveEvent(QMouseEvent *event)
{
    const int index = buttonIndexAt(event->position());
    const bool clickable = index >= 0 && !visibleItems().at(index).isCompleted;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TodoListPreviewView::leaveEvent(QEvent *)
{
    unsetCursor();
}

void TodoListPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool compact = m_content.isCompact;
    const QColor accent = m_content.accent.isValid() ? m_content.accent : QColor(15, 110, 255);
    if (m_content.items.isEmpty()) {
        const QFont font = TodoPanelStyle::font(compact ? 11 : 13, QFont::Medium, false);
        const double top = compact ? 1 : 5;
        const double h = QFontMetricsF(font).height();
        const QRectF icon(0, top, h, h);
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(compact ? 11 : 13, icon.center()),
                              QStringLiteral("checklist"), TodoPanelStyle::white(0.64));
        TodoPanelStyle::drawFittedText(painter, QRectF(icon.right() + 5, top, width() - icon.right() - 5, h),
                                       QString::fromUtf8(TodoListPreviewRules::emptyText), font,
                                       TodoPanelStyle::white(0.64), Qt::AlignLeft | Qt::AlignVCenter, 0.76);
    }
    for (const PresentedRow &shown : presentedRows()) {
        const auto row = std::find_if(m_rows.cbegin(), m_rows.cend(),
                                      [&](const RowPresence &r) { return r.item.id == shown.id; });
        if (shown.opacity <= 0 || row == m_rows.cend())
            continue;
        painter.save();
        painter.setOpacity(shown.opacity);
        paintRow(painter, row->item, QRectF(0, shown.top + shown.offset, width(), rowHeight()), accent);
        painter.restore();
    }
    const double y = double(visibleItems().size()) * (rowHeight() + rowSpacing());
    if (const std::optional<QString> footer = footerText()) {
        const QFont font = TodoPanelStyle::font(compact ? 10 : 11, QFont::DemiBold);
        const double top = y - rowSpacing() + rowSpacing() + (compact ? 0 : 1);
        TodoPanelStyle::drawFittedText(painter, QRectF(0, top, width(), QFontMetricsF(font).height()), *footer, font,
                                       TodoPanelStyle::withOpacity(accent, 0.78), Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void TodoListPreviewView::paintRow(QPainter &painter, const TodoSchedulePreviewItem &item, const QRectF &row,
                                   const QColor &accent) const
{
    const bool compact = m_content.isCompact;
    const double circle = compact ? 9 : 10;
    const QFont titleFont = TodoPanelStyle::font(compact ? 10.5 : 12, QFont::DemiBold);
    const QFont detailFont = TodoPanelStyle::font(compact ? 9 : 10, QFont::Medium);
    const QFontMetricsF detailMetrics(detailFont);
    const QRectF dot(0, row.center().y() - circle / 2, circle, circle);
    painter.setPen(QPen(TodoPanelStyle::white(item.isCompleted ? 0.24 : 0.18), 0.7));
    painter.setBrush(item.isCompleted ? TodoPanelStyle::white(0.16) : TodoPanelStyle::withOpacity(accent, 0.82));
    painter.drawEllipse(dot);
    if (item.isCompleted)
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(compact ? 4.3 : 5, dot.center()),
                              QStringLiteral("checkmark"), TodoPanelStyle::white(0.7));
    const double gap = compact ? 5 : 7;
    // The details stand at the trailing end and are never squeezed.
    const QList<TodoListPreviewRules::Detail> details =
        TodoListPreviewRules::details(item, m_content.showTime, m_content.showCategory);
    double detailsWidth = 0;
    for (const auto &d : details)
        detailsWidth += detailMetrics.horizontalAdvance(d.text) + (detailsWidth > 0 ? 6 : 0);
    double x = row.right() - detailsWidth;
    for (const auto &d : details) {
        const double w = detailMetrics.horizontalAdvance(d.text);
        const QColor color = d.isPriority ? TodoPanelStyle::withOpacity(accent, 0.72)
                                          : TodoPanelStyle::white(item.isCompleted ? 0.25 : 0.5);
        painter.setFont(detailFont);
        painter.setPen(color);
        painter.drawText(QRectF(x, row.top(), w + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, d.text);
        x += w + 6;
    }
    const double titleLeft = dot.right() + gap;
    const double titleRight = row.right() - detailsWidth - (detailsWidth > 0 ? 6 : 0);
    const QRectF titleBox(titleLeft, row.top(), std::max(0.0, titleRight - titleLeft), row.height());
    TodoPanelStyle::drawFittedText(painter, titleBox, item.title, titleFont,
                                   TodoPanelStyle::white(item.isCompleted ? 0.42 : 0.86),
                                   Qt::AlignLeft | Qt::AlignVCenter);
    if (item.isCompleted) {
        const double textWidth = std::min(QFontMetricsF(titleFont).horizontalAdvance(item.title), titleBox.width());
        painter.setPen(QPen(TodoPanelStyle::white(0.3), 1));
        painter.drawLine(QPointF(titleLeft, row.center().y()), QPointF(titleLeft + textWidth, row.center().y()));
    }
}
