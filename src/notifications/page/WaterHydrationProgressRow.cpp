/*
 * Draws a row of cup counts and turns clicks and arrow keys into request signals, without changing
 * the count itself. New counts come in only through setValues, after which refresh passes them to
 * two animated values, the buttons' enabled state and the chip. The chip and the bar keep no
 * numbers of their own: they read the text, the goal and the animated fractions back from the row
 * whenever they paint. An animation step therefore only has to repaint the bar.
 */
#include "notifications/page/WaterHydrationProgressRow.h"

#include "foundation/AnimatedValue.h"
#include "kit/AppButton.h"
#include "kit/AppMotion.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/settings/SettingsSliderRow.h"
#include "kit/SymbolView.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor &dropColor()
{
    static const QColor color = srgbColor(0.08, 0.58, 0.98);
    return color;
}

// The count chip: "n / goal 杯", lit while the row has focus.
class CountChip final : public QWidget {
public:
    explicit CountChip(WaterHydrationProgressRow *row) : m_row(row)
    {
        setObjectName(QStringLiteral("countChip"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(chipFont(this));
        // Rounds up to whole units so the text is not cut off, then adds the margins: text
        // measuring 40.3 wide gives 41 + 12 = 53.
        return {int(std::ceil(metrics.horizontalAdvance(m_row->countText()))) + 12, int(std::ceil(metrics.height())) + 4};
    }
    // Shared by sizeHint and paintEvent, because measuring with one font and drawing with another
    // would make the text miss its box.
    static QFont chipFont(const QWidget *widget)
    {
        return AppFonts::font(KitEnvironment::fontPreference(widget), 12.5, QFont::DemiBold);
    }
    void changed()
    {
        // The text can change width, as when 9 cups become 10, so the layout has to ask for
        // sizeHint again; update alone would repaint at the old size.
        updateGeometry();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KitStyle style = KitStyle::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        const bool focused = m_row->isFocused();
        if (focused)
            SettingsSliderValueBox::paintAccent(painter, box, style);
        // Focus outranks the goal: a focused chip is accent-coloured even at 8 / 8. Without focus,
        // 7 / 8 keeps the primary text colour and 8 / 8 turns positive.
        const DynamicColor &color = focused ? AppColor::accent()
                                    : m_row->progress() < m_row->goal() ? AppColor::textPrimary()
                                                                        : AppColor::positive();
        painter.setFont(chipFont(this));
        painter.setPen(color.resolve(style));
        painter.drawText(box, Qt::AlignCenter, m_row->countText());
    }

private:
    WaterHydrationProgressRow *m_row;
};

// The 4-point capsule: track and fill.
class ProgressBar final : public QWidget {
public:
    explicit ProgressBar(WaterHydrationProgressRow *row) : m_row(row)
    {
        setObjectName(QStringLiteral("progressBar"));
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KitStyle style = KitStyle::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track(rect());
        painter.setBrush(style.isDark() ? whiteColor(0.14) : blackColor(0.08));
        painter.drawPath(Painting::capsule(track));
        // A spring can overshoot its target, so the value is clamped here to keep the fill from
        // growing past the track.
        const double fraction = std::clamp(m_row->drawnFill(), 0.0, 1.0);
        if (fraction <= 0.0005)
            return;
        const QColor from = AppColor::accent().resolve(style);
        const QColor to = AppColor::positive().resolve(style);
        // Blends each colour channel separately: at 0.25 the fill is three quarters accent and one
        // quarter positive.
        const double t = std::clamp(m_row->drawnReached(), 0.0, 1.0);
        painter.setBrush(QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                                          float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                          float(from.blueF() + (to.blueF() - from.blueF()) * t)));
        // Scaled about the leading edge, like the whole capsule squeezed.
        painter.save();
        // Scaling works around the origin, so the origin moves to the track's left edge first.
        // With a track 200 wide and a fraction of 0.25, the fill covers the first 50, its round
        // ends squeezed by the same factor.
        painter.translate(track.left(), 0);
        painter.scale(fraction, 1);
        painter.drawPath(Painting::capsule(QRectF(0, track.top(), track.width(), track.height())));
        painter.restore();
    }

private:
    WaterHydrationProgressRow *m_row;
};

} // namespace

WaterHydrationProgressRow::WaterHydrationProgressRow(qint64 progress, qint64 goal, QWidget *parent)
    : QWidget(parent), m_progress(progress), m_goal(goal)
{
    setObjectName(QStringLiteral("waterHydrationProgressRow"));
    // StrongFocus accepts Tab as well as clicks, so the arrow keys can be reached without a mouse.
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("点击选中后按住键盘 ↑ / ↓ 方向键增减杯数"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 10, 14, 10);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_titleGroup = new QWidget;
    auto *title = new QHBoxLayout(m_titleGroup);
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(6);
    title->addWidget(new SymbolView(QStringLiteral("drop.fill"), 12, dropColor(), QSize(14, 14)));
    auto *caption = new KitTextLabel(QStringLiteral("今日喝水进度"), {12.5, QFont::Medium, true}, AppColor::textSecondary());
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->addWidget(caption);
    m_count = new CountChip(this);
    title->addWidget(m_count);
    // The caption and the chip are transparent to the mouse, so a press on either lands on the
    // group, where eventFilter turns it into focus for the row.
    m_titleGroup->installEventFilter(this);
    header->addWidget(m_titleGroup);
    header->addStretch(1);
    header->addSpacing(8);

    m_minus = new AppButton(AppButtonRole::icon);
    m_minus->setSymbol(QStringLiteral("minus"), 11);
    m_minus->setToolTip(QStringLiteral("减少一杯"));
    m_plus = new AppButton(AppButtonRole::icon);
    m_plus->setSymbol(QStringLiteral("plus"), 11);
    m_plus->setToolTip(QStringLiteral("记录喝了一杯"));
    m_reset = new AppButton(AppButtonRole::quiet, QStringLiteral("清零"));
    for (AppButton *button : {m_minus, m_plus, m_reset}) {
        // A click on a button must not take the focus from the row, or the arrow keys would stop
        // working after it.
        button->setFocusPolicy(Qt::NoFocus);
        header->addWidget(button);
    }
    header->setSpacing(6);
    connect(m_minus, &AppButton::clicked, this, &WaterHydrationProgressRow::minusRequested);
    connect(m_plus, &AppButton::clicked, this, &WaterHydrationProgressRow::plusRequested);
    connect(m_reset, &AppButton::clicked, this, &WaterHydrationProgressRow::resetRequested);
    layout->addLayout(header);

    m_bar = new ProgressBar(this);
    m_bar->installEventFilter(this);
    layout->addWidget(m_bar);
    m_fill = new AnimatedValue(fillFraction(progress, goal), this);
    m_reached = new AnimatedValue(progress >= goal ? 1.0 : 0.0, this);
    connect(m_fill, &AnimatedValue::changed, m_bar, qOverload<>(&QWidget::update));
    connect(m_reached, &AnimatedValue::changed, m_bar, qOverload<>(&QWidget::update));
    // This comes last because refresh touches the buttons, the chip, the bar and both animated
    // values, which must all exist by then. Passing false puts the first values in place without
    // motion.
    refresh(false);
}

double WaterHydrationProgressRow::fillFraction(qint64 progress, qint64 goal)
{
    // Also keeps a goal of zero out of the division below.
    if (goal < 1)
        return 0;
    // 3 of 8 gives 0.375 and 10 of 8 stops at 1. 1 of 50 gives 0.02, which the next line raises to
    // 0.04 so that a first cup is visible; a negative progress clamps to 0 and stays there.
    const double f = std::clamp(double(progress) / double(goal), 0.0, 1.0);
    return f > 0 ? std::max(f, 0.04) : 0;
}

QString WaterHydrationProgressRow::countText() const
{
    return QString::number(m_progress) + QStringLiteral(" / ") + QString::number(m_goal) + QStringLiteral(" 杯");
}

void WaterHydrationProgressRow::setValues(qint64 progress, qint64 goal)
{
    // Unchanged values leave a running animation alone and cost no layout or repaint.
    if (progress == m_progress && goal == m_goal)
        return;
    m_progress = progress;
    m_goal = goal;
    refresh(true);
}

double WaterHydrationProgressRow::drawnFill() const { return m_fill->value(); }
double WaterHydrationProgressRow::drawnReached() const { return m_reached->value(); }

void WaterHydrationProgressRow::refresh(bool animated)
{
    const double fill = fillFraction(m_progress, m_goal);
    const double reached = m_progress >= m_goal ? 1.0 : 0.0;
    if (animated) {
        // With reduced motion switched on, the standard animation is replaced by whatever
        // unlessReduced allows.
        const Animation motion = AppMotion::unlessReduced(AppMotion::standard(), KitStyle::of(this).reduceMotion);
        m_fill->set(fill, motion);
        m_reached->set(reached, motion);
    } else {
        m_fill->setWithoutAnimation(fill);
        m_reached->setWithoutAnimation(reached);
    }
    // The buttons follow the same limits as the keys: at 0 of 8 only plus is enabled, at 8 of 8
    // only minus and reset.
    m_minus->setEnabled(m_progress >= 1);
    m_plus->setEnabled(m_progress < m_goal);
    m_reset->setEnabled(m_progress != 0);
    // The cast holds because the constructor only ever stores a CountChip in m_count; the member
    // is a plain QWidget since the chip's type is local to this file.
    static_cast<CountChip *>(m_count)->changed();
    m_bar->update();
}

void WaterHydrationProgressRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        // At the goal nothing is emitted, yet the key is still accepted, so a held arrow does not
        // pass on to a parent widget and act there. Auto-repeat events are not filtered out, so
        // each one emits again.
        if (m_progress < m_goal)
            emit plusRequested();
        event->accept();
        return;
    case Qt::Key_Down:
    case Qt::Key_Left:
        if (m_progress > 0)
            emit minusRequested();
        event->accept();
        return;
    case Qt::Key_Escape:
        clearFocus();
        event->accept();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

bool WaterHydrationProgressRow::eventFilter(QObject *watched, QEvent *event)
{
    // Only the two watched areas take the focus. Returning true consumes the press, so it goes no
    // further than this filter.
    if ((watched == m_titleGroup || watched == m_bar) && event->type() == QEvent::MouseButtonPress) {
        setFocus(Qt::MouseFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void WaterHydrationProgressRow::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The chip shows the row's focus but gets no focus event itself, so it has to be repainted
    // from here. Its text is the same, so no new layout is needed.
    m_count->update();
}

void WaterHydrationProgressRow::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_count->update();
}

void WaterHydrationProgressRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColor::divider().resolve(this));
    // A hairline along the bottom edge, inset like the content margins: in a row 400 wide it runs
    // from 26 to 386.
    painter.drawRect(QRectF(26, height() - 0.5, width() - 26 - 14, 0.5));
}
