/*
 * Draws a ring of fading spokes whose bright end is worked out from the time since the start, so
 * no step counter is kept. Each SeenFrames tick only asks for a repaint, and paintEvent() reads
 * the clock afresh: a late frame costs smoothness, not speed. A stopped spinner paints nothing.
 */
#include "kit/ActivitySpinner.h"

#include "foundation/Scheduler.h"
#include "kit/SeenFrames.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace {
constexpr int spokeCount = 12;
}

ActivitySpinner::ActivitySpinner(QWidget *parent)
    : QWidget(parent)
    , m_frames(new SeenFrames(*this, [this](double) { update(); }))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ActivitySpinner::~ActivitySpinner()
{
    delete m_frames; // before the widget it looks at is taken apart
}

void ActivitySpinner::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    // Only a real start resets the phase; a repeated call returns above and leaves the turn
    // undisturbed.
    if (running)
        m_startTime = Scheduler::instance().now();
    m_frames->setWanted(running);
    update();
}

void ActivitySpinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ActivitySpinner::setScale(double scale)
{
    m_scale = scale;
    update();
}

int ActivitySpinner::leadingSpoke() const
{
    const double elapsed = std::max(0.0, Scheduler::instance().now() - m_startTime);
    // The fraction of the current turn: 0.3 s in gives 0.3 * 12 = 3.6, so spoke 3 leads.
    const double turns = std::fmod(elapsed / secondsPerTurn, 1.0);
    return int(std::floor(turns * spokeCount)) % spokeCount;
}

bool ActivitySpinner::isAnimating() const
{
    return m_frames->isTicking();
}

void ActivitySpinner::paintEvent(QPaintEvent *)
{
    if (!m_running)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const double radius = std::min(box.width(), box.height()) / 2.0 * m_scale;
    painter.translate(box.center());
    const int lead = leadingSpoke();
    const double width = std::max(1.0, radius * 0.18);
    for (int i = 0; i < spokeCount; ++i) {
        // Spokes behind the leading one fade out.
        const int behind = (lead - i + spokeCount) % spokeCount;
        QColor color = m_color;
        // The leading spoke keeps the full alpha; the one 11 steps behind gets a quarter of it.
        color.setAlphaF(m_color.alphaF() * (1.0 - 0.75 * behind / double(spokeCount - 1)));
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        const double angle = 2 * M_PI * i / spokeCount - M_PI / 2;
        const QPointF dir(std::cos(angle), std::sin(angle));
        // Half the pen's width is held back so that the round cap ends at the radius.
        painter.drawLine(dir * radius * 0.5, dir * (radius - width / 2));
    }
}
