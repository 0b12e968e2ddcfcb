/*
 * Shows a day's to-do tasks as rows under a search field, a filter control and a progress bar, and
 * builds the row widgets gradually. Each setter stores its value and ends in rebuild(), which
 * filters the day, lays out one slot per shown task, reuses row widgets by task id and swaps the
 * empty state. Slots still without a widget are filled near the viewport by buildInView() and
 * frame by frame by buildSlice(), so a slot's row may be null at any time. Edits by the user leave
 * through signals, a ticked circle through the toggle callback; the list does not edit tasks
 * itself.
 */
#include "todo/page/TodoTaskListView.h"

#include "foundation/AnimatedValue.h"
#include "foundation/Animation.h"
#include "foundation/FrameSlices.h"
#include "foundation/FrameTicker.h"
#include "kit/ActivitySpinner.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppMotion.h"
#include "kit/AppTypography.h"
#include "kit/KitEnvironment.h"
#include "kit/SchemeColorList.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/PillSegmentedControl.h"
#include "kit/settings/SettingsSliderRow.h"
#include "todo/page/TodoPageParts.h"
#include "todo/page/TodoPageTexts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

// The filter travels inside a QVariant to and from the segmented control.
Q_DECLARE_METATYPE(TodoTaskFilter)

namespace {

// Distance of the circle from the left edge and of the rightmost tag from the right edge.
constexpr double rowInset = 14;


struct CategoryTag {
    QString title;
    SettingsStatusTone tone;
};

// No value means no capsule is drawn, which leaves its room to the title.
std::optional<CategoryTag> categoryTag(TodoCategory category)
{
    switch (category) {
    case TodoCategory::none: return std::nullopt;
    case TodoCategory::work: return CategoryTag {QStringLiteral("工作"), SettingsStatusTone::accent};
    case TodoCategory::life: return CategoryTag {QStringLiteral("生活"), SettingsStatusTone::positive};
    case TodoCategory::study: return CategoryTag {QStringLiteral("学习"), SettingsStatusTone::neutral};
    case TodoCategory::important: return CategoryTag {QStringLiteral("重要"), SettingsStatusTone::warning};
    }
    // Reached only by a value outside the enumerators listed above.
    return std::nullopt;
}

// A small round button with a symbol (the search field's clear button).
class SymbolButton final : public QWidget {
public:
    SymbolButton(const QString &symbol, std::function<void()> action) : m_symbol(symbol), m_action(std::move(action))
    {
        setFixedSize(16, 16);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(11.5, QRectF(rect()).center()), m_symbol,
                              AppColor::textTertiary().resolve(this));
    }
    // Acts on release with the pointer still inside, so dragging off the button cancels the click.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && m_action)
            m_action();
    }

private:
    QString m_symbol;
    std::function<void()> m_action;
};

// The day's progress: a track capsule and the completed share on it.
class ProgressBar final : public QWidget {
public:
    // The value is borrowed: the list owns it and animates it, and each change repaints the bar.
    explicit ProgressBar(AnimatedValue *value) : m_value(value)
    {
        setFixedHeight(4);
        QObject::connect(value, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, 0, width(), 3.5);
        QPainterPath path;
        path.addRoundedRect(track, 1.75, 1.75);
        painter.fillPath(path, AppColor::controlFillHover().resolve(this));
        // Values below 0 paint as an empty track; values above 1 are capped where the clip is
        // made.
        const double progress = std::max(0.0, m_value->value());
        if (progress <= 0)
            return;
        painter.save();
        // Clipping the whole capsule, rather than drawing a shorter one, keeps the left end round
        // at small shares. At width 400 and progress 0.25 the clip is 100 wide.
        painter.setClipRect(QRectF(0, 0, width() * std::min(1.0, progress), 4));
        // The colour follows the target, not the current value, so it changes as soon as the last
        // task is done, while the bar is still growing.
        painter.fillPath(path, (m_value->target() >= 1 ? AppColor::positive() : AppColor::accent()).resolve(this));
        painter.restore();
    }

private:
    AnimatedValue *m_value;
};

} // namespace

// ---- row -------------------------------------------------------------------------------------

TodoTaskRowView::TodoTaskRowView(const TodoTask &task, bool isCompleting, bool showsDivider, Calendar calendar,
                                 std::function<void()> onToggleCompletion, QWidget *parent)
    : HoverTracking(parent), m_task(task), m_completing(isCompleting), m_showsDivider(showsDivider),
      m_calendar(std::move(calendar)), m_onToggle(std::move(onToggleCompletion)),
      m_completion(new AnimatedValue(task.isCompleted ? 1 : 0, this))
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAccessibleName(task.title);
    // A priority's or a category's colour on its own tint is quiet by design.
    setProperty("quietText", bothSchemes({AppColor::destructive(), TodoStyle::orange(),
                                          SettingsStatusBadge::foreground(SettingsStatusTone::accent),
                                          SettingsStatusBadge::foreground(SettingsStatusTone::positive),
                                          SettingsStatusBadge::foreground(SettingsStatusTone::warning)}));
    // The value started at the task's own state in the initialiser, so a row built for a completed
    // task appears done at once; later changes repaint through this connection.
    connect(m_completion, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    updateSpinner();
}

// Gives a reused row its new task without recreating the widget, so a running completion animation
// and the hover state survive a rebuild of the list.
void TodoTaskRowView::setState(const TodoTask &task, bool isCompleting, bool showsDivider)
{
    // Must be compared before m_task is overwritten.
    const bool completionChanged = task.isCompleted != m_task.isCompleted;
    m_task = task;
    m_completing = isCompleting;
    m_showsDivider = showsDivider;
    // A changed task can gain or lose its metadata line or divider, for example going from 50 to
    // 59.
    setFixedHeight(sizeHint().height());
    setAccessibleName(task.title);
    if (completionChanged)
        m_completion->set(task.isCompleted ? 1 : 0,
                          AppMotion::unlessReduced(AppMotion::quick(), Theme::instance().reduceMotion()));
    updateSpinner();
    update();
}

// Clamped because paintEvent() uses it as an opacity and as 1 - done for the pen width, where a
// value outside 0 to 1 would go wrong.
double TodoTaskRowView::completionProgress() const
{
    return std::clamp(m_completion->value(), 0.0, 1.0);
}

// While the completion is in progress the spinner stands in for the circle, which paintEvent()
// then leaves out.
void TodoTaskRowView::updateSpinner()
{
    if (!m_completing) {
        delete m_spinner;
        m_spinner = nullptr;
        return;
    }
    if (!m_spinner) {
        m_spinner = new ActivitySpinner(this);
        m_spinner->setColor(AppColor::textSecondary().resolve(this));
        m_spinner->setScale(0.68);
        m_spinner->show();
    }
    // Placed again on each call, since metadata moves the circle's centre from y 25 to y 29. With
    // metadata the spinner lies at (16, 19), 20 by 20.
    const QRectF c = circleRect();
    m_spinner->setGeometry(QRectF(c.center() - QPointF(10, 10), QSizeF(20, 20)).toRect());
    m_spinner->setRunning(true);
}

bool TodoTaskRowView::hasMetadata() const
{
    // Asks for the height without the divider: that is 50 or 58, whereas a plain row with a
    // divider would give 51 and pass for one with metadata.
    return rowHeight(m_task, false) > 50;
}

// Static, so that rebuild() can place a slot before its widget exists. The slot and the widget's
// fixed height both come from here and must agree: 58 with metadata or 50 without, plus 1 reserved
// for a divider.
int TodoTaskRowView::rowHeight(const TodoTask &task, bool showsDivider)
{
    // Priority and category do not count here: they are drawn as tags beside the title, not on the
    // second line.
    const bool metadata = task.dueTime.has_value() || task.hasAlarm || !task.location.isEmpty() || !task.notes.isEmpty();
    return (metadata ? 58 : 50) + (showsDivider ? 1 : 0);
}

QSize TodoTaskRowView::sizeHint() const
{
    return {400, rowHeight(m_task, m_showsDivider)};
}

QRectF TodoTaskRowView::circleRect() const
{
    // Leaves out the divider's pixel, so the circle is centred on the content: its top is at 13 in
    // a plain row and 17 in one with metadata.
    const double rowHeight = hasMetadata() ? 58 : 50;
    return QRectF(rowInset, (rowHeight - 24) / 2, 24, 24);
}

// Gives the metadata line as text, with the symbol's name in front, in the order and by the cases
// paintEvent() uses; a change to one needs the other. Notes keep their line breaks here, while
// painting turns them into spaces.
QStringList TodoTaskRowView::metadataParts() const
{
    QStringList parts;
    if (m_task.dueTime)
        parts << (m_task.hasAlarm ? QStringLiteral("bell.fill ") : QStringLiteral("clock "))
                     + TodoPageText::time(*m_task.dueTime, m_calendar);
    else if (m_task.hasAlarm)
        parts << QStringLiteral("bell.fill 提醒");
    if (!m_task.location.isEmpty())
        parts << QStringLiteral("mappin.and.ellipse ") + m_task.location;
    if (!m_task.notes.isEmpty())
        parts << m_task.notes;
    return parts;
}

// Priority wins over hovering: only a circle of normal priority changes colour under the pointer.
QColor TodoTaskRowView::circleStroke() const
{
    switch (m_task.priority) {
    case TodoPriority::urgent: return withOpacity(AppColor::destructive().resolve(this), 0.85);
    case TodoPriority::important: return TodoStyle::orange().resolve(this);
    case TodoPriority::normal: break;
    }
    return isHovering() ? TodoStyle::orange().resolve(this) : withOpacity(AppColor::textTertiary().resolve(this), 0.65);
}

void TodoTaskRowView::mousePressEvent(QMouseEvent *event)
{
    // The hit area is a disc of radius 12, a little larger than the painted radius of 10. An
    // offset of (8, 8) gives 128, within 144, and hits; (9, 9) gives 162 and misses.
    const QPointF d = event->position() - circleRect().center();
    m_pressedCircle = event->button() == Qt::LeftButton && d.x() * d.x() + d.y() * d.y() <= 12 * 12;
    // Accepted even off the circle, so that the press does not travel on to the parent.
    event->accept();
}

void TodoTaskRowView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF d = event->position() - circleRect().center();
    const bool inside = d.x() * d.x() + d.y() * d.y() <= 12 * 12;
    // Needs both press and release on the circle, and is ignored while a completion is already in
    // progress, so a second click cannot toggle the task again.
    if (m_pressedCircle && inside && !m_completing && m_onToggle)
        m_onToggle();
    // The callback may have made the list rebuild and drop this row. The list drops rows with
    // deleteLater(), which is why a member can still be written here.
    m_pressedCircle = false;
}

void TodoTaskRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The height of the content without the divider's pixel; all vertical centring below uses it.
    const double rowHeight = hasMetadata() ? 58 : 50;
    const QRectF rowRect(0, 0, width(), rowHeight);
    if (isHovering()) {
        QPainterPath path;
        path.addRoundedRect(rowRect, 9, 9);
        painter.fillPath(path, withOpacity(AppColor::controlFill().resolve(this), 0.58));
    }

    // The circle: while the completion moves, the fill and check mark fade
    // in as the outline thins (and back).
    const QRectF c = circleRect();
    const double done = completionProgress();
    if (!m_completing) {
        const QRectF circle(c.center() - QPointF(10, 10), QSizeF(20, 20));
        if (done > 0) {
            painter.save();
            painter.setOpacity(done);
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColor::positive().resolve(this));
            painter.drawEllipse(circle);
            SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10, circle.center()),
                                  QStringLiteral("checkmark"), Qt::white);
            painter.restore();
        }
        // At done 0.25 the outline is 1.2 wide. A width of 0 must be skipped, since QPen draws it
        // as a hairline of one pixel rather than as nothing.
        const double stroke = 1.6 * (1 - done);
        if (stroke > 0) {
            painter.setPen(QPen(circleStroke(), stroke));
            painter.setBrush(Qt::NoBrush);
            // Insetting by half the pen width keeps the outline's outer edge on the 20-wide circle
            // while it thins.
            const double half = stroke / 2;
            painter.drawEllipse(circle.adjusted(half, half, -half, -half));
        }
    }

    // Tags, right to left.
    double right = width() - rowInset;
    const double midY = rowHeight / 2;
    // Each tag drawn moves right to 6 before its own left edge; what remains decides the title's
    // width further down.
    if (m_task.priority != TodoPriority::normal) {
        const bool urgent = m_task.priority == TodoPriority::urgent;
        const QColor color = urgent ? AppColor::destructive().resolve(this) : TodoStyle::orange().resolve(this);
        const QString title = *todoPriorityTagText(m_task.priority);
        const QFont font = AppTypography::caption();
        const double textWidth = QFontMetricsF(font).horizontalAdvance(title);
        // Padding 7, symbol 10, gap 2, text, padding 7. Hence the symbol's centre at 12 and the
        // text's start at 19 below; the three must change together.
        const double w = 7 + 10 + 2 + textWidth + 7;
        const QRectF capsule(right - w, midY - 11, w, 22);
        QPainterPath path;
        path.addRoundedRect(capsule, 11, 11);
        painter.fillPath(path, withOpacity(color, 0.12));
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(9.5, QPointF(capsule.left() + 12, midY)),
                              urgent ? QStringLiteral("exclamationmark.2") : QStringLiteral("exclamationmark"), color);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(capsule.left() + 19, capsule.top(), textWidth + 1, 22), Qt::AlignVCenter, title);
        right = capsule.left() - 6;
    }
    // Comes after the priority tag, so it sits to the left of it, or at the right edge when there
    // is none.
    if (const std::optional<CategoryTag> tag = categoryTag(m_task.category)) {
        const QFont font = AppFonts::font(11, QFont::DemiBold);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(tag->title);
        const double w = 8 + textWidth + 8;
        const QRectF capsule(right - w, midY - 11, w, 22);
        QPainterPath path;
        path.addRoundedRect(capsule, 11, 11);
        painter.fillPath(path, SettingsStatusBadge::fill(tag->tone).resolve(this));
        painter.setFont(font);
        painter.setPen(SettingsStatusBadge::foreground(tag->tone).resolve(this));
        painter.drawText(capsule, Qt::AlignCenter, tag->title);
        right = capsule.left() - 6;
    }

    // Title and metadata.
    const double left = c.right() + 12;
    // In a row 400 wide without tags, right is 386 and left is 50, which leaves 328. The lower
    // bound of 0 covers rows too narrow for their tags.
    const double textWidth = std::max(0.0, right - 8 - left);
    const QFont titleFont = AppTypography::rowTitle();
    const QFontMetricsF titleMetrics(titleFont);
    const double titleHeight = titleMetrics.height();
    const double metaHeight = 15;
    // Title and metadata are centred as one block: a title 16 high gives 16 + 3 + 15 = 34 and
    // starts at (58 - 34) / 2 = 12.
    const double block = hasMetadata() ? titleHeight + 3 + metaHeight : titleHeight;
    double y = (rowHeight - block) / 2;
    // The pending and the completed title cross-fade while the completion
    // moves; at rest only one is drawn.
    const QRectF titleRect(left, y, textWidth, titleHeight);
    // Elided once and used for both passes, so the two titles lie exactly on each other during the
    // cross-fade.
    const QString title = titleMetrics.elidedText(m_task.title, Qt::ElideRight, textWidth);
    const auto drawTitle = [&](bool completed, double opacity) {
        if (opacity <= 0)
            return;
        QFont font = titleFont;
        font.setStrikeOut(completed);
        painter.save();
        painter.setOpacity(opacity);
        painter.setFont(font);
        painter.setPen((completed ? AppColor::textTertiary() : AppColor::textPrimary()).resolve(this));
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
        painter.restore();
    };
    // The two opacities add up to 1: at done 0.25 the pending title has 0.75 and the struck-out
    // one 0.25.
    drawTitle(false, 1 - done);
    drawTitle(true, done);
    if (!hasMetadata())
        return;
    y += titleHeight + 3;
    const QFont metaFont = AppTypography::supporting();
    const QFontMetricsF metaMetrics(metaFont);
    painter.setFont(metaFont);
    // x is the running left edge of the next part, and drawPart() advances it.
    double x = left;
    const double limit = left + textWidth;
    auto drawPart = [&](const QString &symbol, const QString &text, const QColor &color) {
        // Parts share one line: one that would start at or past the limit is dropped, a longer one
        // is elided. A symbol takes 13 and the gap after the text 8, so a text 40 wide moves x
        // from 50 to 111.
        if (x >= limit)
            return;
        if (!symbol.isEmpty()) {
            SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(9.5, QPointF(x + 5, y + metaHeight / 2)),
                                  symbol, color);
            x += 10 + 3;
        }
        const QString shown = metaMetrics.elidedText(text, Qt::ElideRight, std::max(0.0, limit - x));
        painter.setPen(color);
        painter.drawText(QRectF(x, y, limit - x, metaHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         shown);
        x += metaMetrics.horizontalAdvance(shown) + 8;
    };
    const QColor orange = TodoStyle::orange().resolve(this);
    if (m_task.dueTime) {
        // An alarm's colour is mixed by the same completion progress as the title, so both change
        // together; a due time without an alarm stays in the secondary colour.
        const QColor color = m_task.hasAlarm ? mixColor(orange, AppColor::textSecondary().resolve(this), done)
                                             : AppColor::textSecondary().resolve(this);
        drawPart(m_task.hasAlarm ? QStringLiteral("bell.fill") : QStringLiteral("clock"),
                 TodoPageText::time(*m_task.dueTime, m_calendar), color);
    } else if (m_task.hasAlarm) {
        drawPart(QStringLiteral("bell.fill"), QStringLiteral("提醒"),
                 mixColor(orange, AppColor::textTertiary().resolve(this), done));
    }
    if (!m_task.location.isEmpty())
        drawPart(QStringLiteral("mappin.and.ellipse"), m_task.location, AppColor::textSecondary().resolve(this));
    if (!m_task.notes.isEmpty()) {
        // Works on a copy, so the task keeps its line breaks; the row has a single line for the
        // notes.
        QString oneLine = m_task.notes;
        oneLine.replace(u'\n', u' ');
        drawPart(QString(), oneLine, AppColor::textTertiary().resolve(this));
    }

    if (m_showsDivider)
        painter.fillRect(QRectF(48, rowHeight, std::max(0.0, width() - 48 - 14.0), 0.5), AppColor::divider().resolve(this));
}

// ---- list ------------------------------------------------------------------------------------

TodoTaskListView::TodoTaskListView(Calendar calendar, QWidget *parent)
    : QWidget(parent), m_calendar(std::move(calendar)), m_progressValue(new AnimatedValue(0, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    auto *headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(14, 10, 14, 10);
    headerLine->setSpacing(8);
    auto *search = new TodoRoundedFrame(7.5);
    search->setLook(AppColor::controlFill(),
                    DynamicColor(withOpacity(AppColor::border().light(), 0.8), withOpacity(AppColor::border().dark(), 0.8)),
                    0.5);
    search->setFixedHeight(28);
    auto *searchLine = new QHBoxLayout(search);
    searchLine->setContentsMargins(9, 0, 9, 0);
    searchLine->setSpacing(6);
    searchLine->addWidget(
        new SymbolView(QStringLiteral("magnifyingglass"), 11.5, AppColor::textTertiary(), QSize(14, 14)));
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("todoSearchField"));
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(QStringLiteral("筛选当日任务"));
    m_searchField->setFont(AppFonts::font(12.5, QFont::Normal));
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // textEdited comes from typing but not from setText(), so setSearchText() neither rebuilds
    // twice nor reports its own change as the user's.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_search = text;
        rebuild();
        emit searchTextWritten(text);
    });
    // Its style sheet gives it a palette of its own when it is polished:
    // the list's colours are set again whenever its palette changes.
    m_searchField->installEventFilter(this);
    searchLine->addWidget(m_searchField, 1);
    // Clearing from code raises no textEdited, so the signal is sent by hand.
    m_clear = new SymbolButton(QStringLiteral("xmark.circle.fill"), [this] {
        setSearchText(QString());
        emit searchTextWritten(QString());
    });
    m_clear->setAccessibleName(QStringLiteral("清除"));
    searchLine->addWidget(m_clear);
    headerLine->addWidget(search, 1);
    m_filterControl = PillSegmentedControl::create<TodoTaskFilter>(
        todoAllCases<TodoTaskFilter>(), TodoTaskFilter::all, [](const TodoTaskFilter &f) { return todoFilterTitle(f); });
    // Reports the choice even when setFilter() returns early because nothing changed.
    connect(m_filterControl, &PillSegmentedControl::selectionWritten, this, [this](const QVariant &value) {
        setFilter(value.value<TodoTaskFilter>());
        emit filterWritten(m_filter);
    });
    headerLine->addWidget(m_filterControl);
    column->addWidget(header);
    m_headerLayout = nullptr;
    // rebuild() looks the header up by this name to adjust its margins; the two strings must
    // match.
    header->setObjectName(QStringLiteral("todoListHeader"));

    auto *progressHolder = new QWidget;
    auto *progressLine = new QHBoxLayout(progressHolder);
    progressLine->setContentsMargins(14, 0, 14, 10);
    m_progress = new ProgressBar(m_progressValue);
    progressLine->addWidget(m_progress);
    // From here on the member means the holder and not the bar, so hiding it in rebuild() also
    // removes the margins around the bar.
    m_progress = progressHolder;
    column->addWidget(progressHolder);
    column->addWidget(new InsetDivider);

    m_content = new QWidget;
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    // Watched for the pointer leaving, which ends the holding of places begun in setDay().
    m_content->installEventFilter(this);
    // The rows stand at their places in an area as high as all of them.
    m_rowsArea = new QWidget;
    m_rowsArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The rows are in no layout, so resizes and moves of this area have to be followed by hand.
    m_rowsArea->installEventFilter(this);
    m_contentLayout->addWidget(m_rowsArea);
    column->addWidget(m_content);
    rebuild();
}

TodoTaskListView::~TodoTaskListView()
{
    // The ticker knows the list by its address; a callback left there would run on a destroyed
    // list.
    FrameTicker::instance().remove(this);
}

// Gives built rows only, in slot order, so it can be shorter than the number of shown tasks while
// slices are still pending.
QList<TodoTaskRowView *> TodoTaskListView::rows() const
{
    QList<TodoTaskRowView *> built;
    for (const Slot &slot : m_slots) {
        if (slot.row)
            built.append(slot.row);
    }
    return built;
}

bool TodoTaskListView::isBuildingRows() const
{
    return FrameTicker::instance().contains(this);
}

// Expects a slot without a row, and fills in slot.row.
TodoTaskRowView *TodoTaskListView::build(Slot &slot)
{
    // The callback keeps the id rather than the slot or the task: slots are replaced by each
    // rebuild, and a reused row may show a newer version of the task. The lookup at click time
    // passes on the current one.
    slot.row = new TodoTaskRowView(slot.task, slot.completing, slot.divider, m_calendar,
                                   [this, id = slot.task.id] {
                                       for (const TodoTask &shown : std::as_const(m_filtered)) {
                                           if (shown.id == id && m_onToggle) {
                                               // A copy: the toggle refreshes the list it lies in.
                                               const TodoTask task = shown;
                                               m_onToggle(task);
                                               // Leaves the loop at once, since the toggle may have
                                               // replaced the list being walked.
                                               return;
                                           }
                                       }
                                   },
                                   m_rowsArea);
    slot.row->setGeometry(0, slot.top, m_rowsArea->width(), slot.height);
    // A child created under a parent that is already visible stays hidden until it is shown.
    slot.row->show();
    return slot.row;
}

void TodoTaskListView::placeRows()
{
    for (const Slot &slot : std::as_const(m_slots)) {
        if (slot.row)
            slot.row->setGeometry(0, slot.top, m_rowsArea->width(), slot.height);
    }
}

// Cuts the rows area down by every ancestor up to the window, in the area's own coordinates. With
// 2000 of rows scrolled by 600 in a viewport 400 high, the result runs from y 600 to 999. An empty
// result means no row is in sight.
QRect TodoTaskListView::visibleRowsRect() const
{
    QRect shown = m_rowsArea->rect();
    for (const QWidget *w = m_rowsArea->parentWidget(); w; w = w->parentWidget()) {
        shown &= QRect(m_rowsArea->mapFrom(w, QPoint(0, 0)), w->size());
        if (w->isWindow())
            break;
    }
    return shown;
}

// Before the list is visible there is no useful viewport, so rows from the top down to
// unseenExtent are built instead. Once visible, the range is the viewport widened by viewMargin on
// both sides.
void TodoTaskListView::buildInView()
{
    if (m_slots.isEmpty() || m_rowsArea->isHidden())
        return;
    int from = 0;
    int to = unseenExtent;
    if (isVisible()) {
        const QRect shown = visibleRowsRect();
        if (shown.isEmpty())
            return;
        from = shown.top() - viewMargin;
        to = shown.bottom() + viewMargin;
    }
    for (Slot &slot : m_slots) {
        // Slots are ordered by top, so no later one can be in range either.
        if (slot.top > to)
            break;
        if (!slot.row && slot.top + slot.height >= from)
            build(slot);
    }
}

// Every slot before the cursor has a row, because it moves on only past a built row or one about
// to be built. At the end of the slots nothing is left, and the condition handed to keep() turns
// false, as it does while the list is hidden.
void TodoTaskListView::scheduleBuilding()
{
    while (m_buildCursor < m_slots.size() && m_slots.at(m_buildCursor).row)
        ++m_buildCursor;
    FrameSlices::keep(this, m_buildCursor < m_slots.size() && isVisible(), [this] { buildSlice(); });
}

void TodoTaskListView::buildSlice()
{
    // What scrolled into view first, then the rest in order.
    buildInView();
    // Returning false ends the run when the slots are used up. built is set only when a row was
    // really created, which sets such a step apart from passing over a slot filled by
    // buildInView().
    FrameSlices::run(rowsPerSlice, sliceBudgetSeconds, [this](bool &built) {
        if (m_buildCursor >= m_slots.size())
            return false;
        Slot &slot = m_slots[m_buildCursor++];
        if (!slot.row) {
            build(slot);
            built = true;
        }
        return true;
    });
    scheduleBuilding();
}

// Runs on each show, because the list may have been placed under other parents since. The unique
// connection keeps repeated shows from adding up, and it needs a member function here: Qt cannot
// compare lambdas.
void TodoTaskListView::followScrolling()
{
    // Scrolling any enclosing area brings rows into view: they are built then.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                connect(bar, &QAbstractSlider::valueChanged, this, &TodoTaskListView::buildInView,
                        Qt::UniqueConnection);
        }
    }
}

void TodoTaskListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followScrolling();
    // Builds what is in sight right away, so it need not wait for a slice; the rest is spread over
    // later frames.
    buildInView();
    scheduleBuilding();
}

void TodoTaskListView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Rows already built stay; showEvent() takes up the remaining ones again.
    FrameTicker::instance().remove(this);
}

void TodoTaskListView::setDay(const QList<TodoTask> &dayTasks, const QSet<QUuid> &completing)
{
    if (dayTasks == m_day && completing == m_completing)
        return;
    m_day = dayTasks;
    m_completing = completing;
    // With the pointer over the content, rows keep their places, so that a task just ticked off
    // does not move away and put another one under the pointer. With no slots there is nothing to
    // hold.
    rebuild(!m_slots.isEmpty() && m_content->underMouse());
}

bool TodoTaskListView::event(QEvent *event)
{
    // The search field draws its text from its palette: in the scheme the
    // list is drawn in, when it is first shown and when a scheme is forced.
    if (event->type() == QEvent::Polish || event->type() == KitEnvironment::changeEventType())
        applySearchFieldColors();
    return QWidget::event(event);
}

void TodoTaskListView::applySearchFieldColors()
{
    if (!m_searchField)
        return;
    const QColor text = AppColor::textPrimary().resolve(this);
    const QColor placeholder = AppColor::textTertiary().resolve(this);
    QPalette palette = m_searchField->palette();
    // This also ends a loop: setPalette() raises PaletteChange, which eventFilter() sends back
    // here, and the second pass finds the colours already set.
    if (palette.color(QPalette::Text) == text && palette.color(QPalette::PlaceholderText) == placeholder)
        return;
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    m_searchField->setPalette(palette);
}

bool TodoTaskListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchField && event->type() == QEvent::PaletteChange)
        applySearchFieldColors();
    // With the pointer gone, held places need not be kept any longer. Without held places a Leave
    // costs no rebuild.
    if (watched == m_content && event->type() == QEvent::Leave && m_holdsPlaces)
        rebuild();
    // A new width has to reach every built row, and a new height can bring unbuilt slots into
    // view.
    if (watched == m_rowsArea && event->type() == QEvent::Resize) {
        placeRows();
        buildInView();
    } else if (watched == m_rowsArea && event->type() == QEvent::Move) {
        // Moving the area can uncover rows without any scroll bar changing its value.
        buildInView();
    }
    // Events are only observed here, so the watched widgets still handle them.
    return QWidget::eventFilter(watched, event);
}

// Emits nothing: callers that act for the user send searchTextWritten themselves.
void TodoTaskListView::setSearchText(const QString &text)
{
    if (text == m_search && m_searchField->text() == text)
        return;
    m_search = text;
    // Setting an equal text would still move the cursor to the end of the field.
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    rebuild();
}

void TodoTaskListView::setFilter(TodoTaskFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebuild();
}

// The status is shown only in place of an empty day; while there are tasks it is just remembered.
void TodoTaskListView::setAccessProblem(const std::optional<QString> &status, const QString &folder)
{
    if (status == m_accessProblem && folder == m_folder)
        return;
    m_accessProblem = status;
    m_folder = folder;
    rebuild();
}

// Counts the whole day, whatever the search and filter hide: one of four done is 0.25 even if a
// single row is shown. An empty day gives 0 and avoids dividing by zero.
double TodoTaskListView::progress() const
{
    if (m_day.isEmpty())
        return 0;
    const auto done = std::count_if(m_day.begin(), m_day.end(), [](const TodoTask &t) { return t.isCompleted; });
    return double(done) / double(m_day.size());
}

// Brings everything shown in line with the stored state: the filtered tasks first, then header and
// progress, then slots and rows, and last the empty state. It may run from inside a row's or
// button's own click, so widgets it drops must not be deleted at once.
void TodoTaskListView::rebuild(bool holdPlaces)
{
    m_filtered = todoFilteredTasks(m_day, m_search, m_filter);
    m_holdsPlaces = false;
    if (holdPlaces) {
        // The shown rows first, where they are, then what is new.
        QList<TodoTask> held;
        QSet<QUuid> heldIds;
        for (const Slot &slot : std::as_const(m_slots)) {
            // Looked up in the whole day, not in the filtered tasks, so a row that no longer
            // matches the filter keeps its place with its new state; one gone from the day is
            // dropped.
            const auto now = std::find_if(m_day.cbegin(), m_day.cend(),
                                          [&](const TodoTask &t) { return t.id == slot.task.id; });
            if (now == m_day.cend())
                continue;
            held.append(*now);
            heldIds.insert(now->id);
        }
        const qsizetype kept = held.size();
        // If A, B, C are shown and the filter now gives A, C, D, the held list becomes A, B, C, D.
        for (const TodoTask &task : std::as_const(m_filtered)) {
            if (!heldIds.contains(task.id))
                held.append(task);
        }
        if (kept > 0) {
            // Compared before m_filtered is overwritten. It is true only if the held list differs,
            // so the pointer leaving triggers a rebuild only when there is something to put right.
            // If no shown task is left, the plain filtered list stands.
            m_holdsPlaces = held != m_filtered;
            m_filtered = held;
        }
    }
    m_clear->setVisible(!m_search.isEmpty());
    m_filterControl->setSelection(QVariant::fromValue(m_filter));
    // The header sits 10 above the bar, 8 above the hairline of an empty day.
    if (auto *header = findChild<QWidget *>(QStringLiteral("todoListHeader")))
        header->layout()->setContentsMargins(14, 10, 14, m_day.isEmpty() ? 8 : 10);
    m_progress->setVisible(!m_day.isEmpty());
    const int completed = int(std::count_if(m_day.begin(), m_day.end(), [](const TodoTask &t) { return t.isCompleted; }));
    // The bar animates when the number of completed tasks changes, as from 1 of 4 to 2 of 4, which
    // moves it from 0.25 to 0.5. A negative count stands for no earlier one, so there is nothing
    // to animate from.
    if (completed != m_shownCompleted) {
        if (m_shownCompleted < 0)
            m_progressValue->setWithoutAnimation(progress());
        else
            m_progressValue->set(progress(), AppMotion::standard());
        m_shownCompleted = completed;
    } else if (m_progressValue->target() != progress()) {
        // The total alone changed, as from 1 of 4 to 1 of 5, so the bar jumps to 0.2. Comparing
        // with the target leaves a running animation towards the right value alone.
        m_progressValue->setWithoutAnimation(progress());
    }

    // Rows are kept by task id, so a task that changes moves to its new look
    // in place; the others go. Rows not built yet are built in view, then
    // a slice per frame.
    QHash<QUuid, TodoTaskRowView *> previous;
    for (const Slot &slot : std::as_const(m_slots)) {
        if (slot.row)
            previous.insert(slot.task.id, slot.row);
    }
    m_slots.clear();
    // The slots are new, so the search for unbuilt ones starts over; reused rows are passed over
    // quickly.
    m_buildCursor = 0;
    const bool showsRows = !m_day.isEmpty() && !m_filtered.isEmpty();
    int top = 0;
    if (showsRows) {
        m_slots.reserve(m_filtered.size());
        for (int i = 0; i < m_filtered.size(); ++i) {
            Slot slot;
            slot.task = m_filtered[i];
            slot.completing = m_completing.contains(slot.task.id);
            slot.divider = i + 1 < m_filtered.size();
            // Tops add up the heights: a task with notes followed by two plain ones gives tops 0,
            // 59 and 110 and an area 160 high.
            slot.top = top;
            slot.height = TodoTaskRowView::rowHeight(slot.task, slot.divider);
            top += slot.height;
            // Taking the row out of the map means that what remains there afterwards has no slot
            // any more. A task without a row yields null and is built later.
            slot.row = previous.take(slot.task.id);
            if (slot.row)
                slot.row->setState(slot.task, slot.completing, slot.divider);
            m_slots.append(std::move(slot));
        }
    }
    for (TodoTaskRowView *row : std::as_const(previous)) {
        row->hide();
        // Deferred, because the click that led here may still be running in one of these rows;
        // hiding it first removes it from view right away.
        row->deleteLater();
    }
    // Comes after the slots are complete: the resize can return through eventFilter(), which
    // places and builds rows from them.
    m_rowsArea->setFixedHeight(top);
    m_rowsArea->setVisible(showsRows);
    placeRows();
    buildInView();
    scheduleBuilding();
    if (m_empty) {
        m_contentLayout->removeWidget(m_empty);
        m_empty->hide();
        // Deferred as well, since the show-all button inside may be the one whose click is being
        // handled.
        m_empty->deleteLater();
        m_empty = nullptr;
        m_showAll = nullptr;
    }
    // An empty day is told apart from a day whose tasks are all filtered out; only the latter
    // offers the button that resets search and filter.
    if (m_day.isEmpty()) {
        if (m_accessProblem) {
            const QString where = m_folder.isEmpty() ? QString() : QStringLiteral("提醒事项文件夹：") + m_folder;
            m_empty = new EmptyStateView(QStringLiteral("exclamationmark.triangle"), *m_accessProblem, where);
        } else {
            m_empty = new EmptyStateView(
                QStringLiteral("checklist"), QStringLiteral("这一天还没有任务"),
                QStringLiteral("点击右上角「新建」添加待办，会自动同步至「提醒事项」文件夹并在灵动岛显示。"));
        }
    } else if (m_filtered.isEmpty()) {
        m_showAll = new AppButton(AppButtonRole::secondary, QStringLiteral("显示全部"));
        connect(m_showAll, &QAbstractButton::clicked, this, [this] {
            // Each setter that changes something rebuilds, so the button may already be replaced
            // after the first call; the rest uses only the list. Both signals follow once both
            // values are in place.
            setSearchText(QString());
            setFilter(TodoTaskFilter::all);
            emit searchTextWritten(QString());
            emit filterWritten(TodoTaskFilter::all);
        });
        m_empty = new EmptyStateView(QStringLiteral("magnifyingglass"), QStringLiteral("没有匹配的任务"),
                                     m_filter == TodoTaskFilter::completed
                                         ? QStringLiteral("当天尚未完成任务，切换到「全部」查看待办计划。")
                                         : QStringLiteral("尝试更换其他筛选条件或关键词。"),
                                     m_showAll);
    }
    if (m_empty)
        m_contentLayout->addWidget(m_empty);
}
