/*
 * Builds a picker from one child button per option and keeps the chosen value in the control, not
 * in the buttons. A click ends in press(), which stores the option, starts the fades, lays the
 * segments out again if the index changed and then emits selectionWritten(); setSelection() does
 * much the same without animation or signal. The buttons ask the control for their title and for
 * the selected index when they paint. Segment widths depend on the selection, because the selected
 * title is set in a heavier weight.
 */
#include "kit/settings/PillSegmentedControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppMotion.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/Theme.h"

namespace {

// Both segmentWidth() and the button's painting take their font from here, so a title is measured
// in the weight it is drawn in.
QFont segmentFont(const QWidget *widget, bool selected)
{
    return AppFonts::font(KitEnvironment::fontPreference(widget), 12.5, selected ? QFont::DemiBold : QFont::Medium);
}

} // namespace

// One segment: its text on the pill when selected. The whole 24-point-high
// label, insets included, takes clicks.
class PillSegmentButton final : public QAbstractButton {
public:
    PillSegmentButton(PillSegmentedControl *control, int index, bool selected)
        : QAbstractButton(control), m_control(control), m_index(index), m_pill(new AnimatedValue(selected ? 1 : 0, this))
    {
        setFocusPolicy(Qt::TabFocus);
        connect(m_pill, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
        connect(this, &QAbstractButton::clicked, this, [this] { m_control->press(m_index); });
    }

    int index() const { return m_index; }
    bool isSelectedSegment() const { return m_index == m_control->selectedIndex(); }
    // A spring can run past its target, so the value is clamped before it serves as an opacity and
    // as a mixing factor.
    double pillOpacity() const { return std::clamp(m_pill->value(), 0.0, 1.0); }
    void showSelection(bool selected, const Animation &animation)
    {
        m_pill->set(selected ? 1.0 : 0.0, animation);
        // Needed even when the animated value does not change, because the font weight follows the
        // selection directly.
        update();
    }

protected:
    bool hitButton(const QPoint &pos) const override
    {
        // Clicks in the corners outside the curve do not count. A position names a whole pixel, so
        // its centre is tested: (0, 0) is checked as (0.5, 0.5).
        return Painting::continuousRoundedRect(QRectF(rect()), 6.5).contains(QPointF(pos) + QPointF(0.5, 0.5));
    }

    void paintEvent(QPaintEvent *) override
    {
        const KitStyle style = KitStyle::of(this);
        const bool selected = isSelectedSegment();
        const double pill = pillOpacity();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        if (pill > 0) {
            const QColor fill = style.isDark() ? whiteColor(0.16) : AppColor::solidSurface().resolve(style);
            // An outline 0.5 wide reaches 0.25 to either side of its path, so this inset keeps it
            // inside the widget.
            const QPainterPath shape = Painting::continuousRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), 6.5);
            painter.setOpacity(pill);
            painter.setPen(QPen(AppColor::border().resolve(style), 0.5));
            painter.setBrush(fill);
            painter.drawPath(shape);
            // Back to full opacity, or the title would fade together with the pill.
            painter.setOpacity(1);
        }
        painter.setFont(segmentFont(this, selected));
        // The colour moves with the pill; the weight follows the selection.
        painter.setPen(mixColor(AppColor::textSecondary().resolve(style), AppColor::textPrimary().resolve(style), pill));
        const QString title = m_control->titleAt(m_index);
        const QString shown =
            QFontMetricsF(painter.font()).elidedText(title, Qt::ElideRight, bounds.width() - 2 * PillSegmentedControl::segmentPadding);
        painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }

private:
    PillSegmentedControl *m_control;
    int m_index;
    AnimatedValue *m_pill;
};

namespace {

class SegmentAccessible final : public QAccessibleWidget {
public:
    explicit SegmentAccessible(PillSegmentButton *button) : QAccessibleWidget(button, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<PillSegmentButton *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Read from the control at each query, so there is no second copy of the selection to keep
        // in step.
        s.selected = static_cast<PillSegmentButton *>(widget())->isSelectedSegment();
        return s;
    }
};

QAccessibleInterface *segmentAccessibleFactory(const QString &className, QObject *object)
{
    Q_UNUSED(className);
    // The button class has no Q_OBJECT, so its class name is that of its base and only the cast
    // can tell a segment. Null leaves other objects to the other factories.
    if (auto *button = dynamic_cast<PillSegmentButton *>(object))
        return new SegmentAccessible(button);
    return nullptr;
}

} // namespace

PillSegmentedControl::PillSegmentedControl(const QList<QVariant> &options, const QVariant &selection,
                                           TitleFunction title, QWidget *parent)
    : QWidget(parent), m_options(options), m_selection(selection), m_title(std::move(title))
{
    // A static local is initialised once, so the factory is installed a single time however many
    // controls are created.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(segmentAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const int selected = selectedIndex();
    for (int i = 0; i < m_options.size(); ++i) {
        auto *segment = new PillSegmentButton(this, i, i == selected);
        // This text serves as the accessible name; painting asks titleAt() instead.
        segment->setText(titleAt(i));
        m_segments << segment;
    }
    layoutSegments();
}

PillSegmentedControl::~PillSegmentedControl() = default;

QString PillSegmentedControl::titleAt(int index) const
{
    if (index < 0 || index >= m_options.size() || !m_title)
        return {};
    return m_title(m_options.at(index));
}

// Gives -1 when the selection equals no option; no segment then counts as selected. Among equal
// options the first one wins.
int PillSegmentedControl::selectedIndex() const
{
    return int(m_options.indexOf(m_selection));
}

QList<QAbstractButton *> PillSegmentedControl::segments() const
{
    return {m_segments.begin(), m_segments.end()};
}

double PillSegmentedControl::pillOpacity(int index) const
{
    if (index < 0 || index >= m_segments.size())
        return 0;
    return m_segments.at(index)->pillOpacity();
}

void PillSegmentedControl::setSelection(const QVariant &selection)
{
    // The index is read before and after the assignment, since the widths need a new layout only
    // when another segment becomes the selected one.
    const int before = selectedIndex();
    m_selection = selection;
    const int after = selectedIndex();
    for (PillSegmentButton *segment : std::as_const(m_segments))
        segment->showSelection(segment->index() == after, Animation::none());
    if (before != after) {
        updateGeometry();
        layoutSegments();
    }
    update();
}

void PillSegmentedControl::press(int index)
{
    if (index < 0 || index >= m_options.size())
        return;
    const Animation animation = AppMotion::unlessReduced(AppMotion::settingsStandard(), KitStyle::of(this).reduceMotion);
    const int before = selectedIndex();
    // Must be stored before the layout below: segmentWidth() reads the selected index to decide
    // which title is measured in the heavier weight.
    m_selection = m_options.at(index);
    for (PillSegmentButton *segment : std::as_const(m_segments))
        segment->showSelection(segment->index() == index, animation);
    if (before != index) {
        updateGeometry();
        layoutSegments();
        if (QAccessible::isActive()) {
            QAccessible::State changed;
            // In this event a set bit means that the state has changed, not that it is now on; the
            // new value is read through state().
            changed.selected = true;
            QAccessibleStateChangeEvent event(m_segments.at(index), changed);
            QAccessible::updateAccessibility(&event);
        }
    }
    // Comes last, so that receivers find the selection and the layout already updated.
    emit selectionWritten(m_options.at(index));
}

double PillSegmentedControl::segmentWidth(int index) const
{
    const bool selected = index == selectedIndex();
    const double text = QFontMetricsF(segmentFont(this, selected)).horizontalAdvance(titleAt(index));
    // A title 40.3 wide gives 40.3 + 24 = 64.3, rounded up to 65.
    return std::ceil(text + 2 * segmentPadding);
}

QSize PillSegmentedControl::sizeHint() const
{
    // Segments of 65 and 60 give 5 + 65 + 2 + 60 = 132, and the height is 24 + 5 = 29.
    double width = 2 * trackInset;
    for (int i = 0; i < m_options.size(); ++i)
        width += segmentWidth(i) + (i > 0 ? segmentSpacing : 0);
    return {int(std::ceil(width)), int(std::ceil(segmentHeight + 2 * trackInset))};
}

void PillSegmentedControl::layoutSegments()
{
    double x = trackInset;
    const double y = (height() - segmentHeight) / 2.0;
    for (int i = 0; i < m_segments.size(); ++i) {
        const double w = segmentWidth(i);
        // Only the rectangle is rounded while x keeps its fraction, so rounding errors do not add
        // up along the row: after a first segment of 65, x goes from 2.5 to 69.5.
        m_segments.at(i)->setGeometry(QRectF(x, y, w, segmentHeight).toRect());
        x += w + segmentSpacing;
    }
}

void PillSegmentedControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSegments();
}

bool PillSegmentedControl::event(QEvent *event)
{
    if (event->type() == KitEnvironment::changeEventType()) {
        // The font choice may have changed, and with it the width of each title.
        updateGeometry();
        layoutSegments();
    }
    return QWidget::event(event);
}

void PillSegmentedControl::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const QPainterPath shape = Painting::continuousRoundedRect(track, 8.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColor::controlFill().resolve(style));
    painter.drawPath(shape);
    // The outline is a second pass over the same path, in a fainter border colour. The segments
    // are child widgets and paint on top of the track afterwards.
    painter.setPen(QPen(withOpacity(AppColor::border().resolve(style), 0.6), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}
