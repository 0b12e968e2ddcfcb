#include "notifications/InAppNotificationWindowController.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {
class BannerPanel : public QWidget {
public:
    BannerPanel()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                               | Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        resize(360, 64);
    }
    void setTexts(const QString &title, const QString &message)
    {
        m_title = title;
        m_message = message;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        p.fillPath(shape, QColor(0, 0, 0, 235));
        QFont title = font();
        title.setPixelSize(13);
        title.setWeight(QFont::DemiBold);
        QFont body = font();
        body.setPixelSize(12);
        p.setPen(Qt::white);
        p.setFont(title);
        const QRect inner = rect().adjusted(18, 10, -18, -10);
        p.drawText(inner.adjusted(0, 0, 0, -inner.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(title).elidedText(m_title, Qt::ElideRight, inner.width()));
        p.setFont(body);
        p.setPen(QColor(255, 255, 255, 190));
        p.drawText(inner.adjusted(0, inner.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(body).elidedText(m_message, Qt::ElideRight, inner.width()));
    }

private:
    QString m_title;
    QString m_message;
};
} // namespace

InAppNotificationWindowController &InAppNotificationWindowController::shared()
{
    static auto *controller = new InAppNotificationWindowController;
    return *controller;
}

bool InAppNotificationWindowController::show(const InAppNotificationPayload &payload)
{
    const QDateTime now = Scheduler::instance().wallClock();
    const qint64 age = payload.createdAt.msecsTo(now);
    if (!payload.createdAt.isValid() || age > 30000 || age < -1000)
        return false;
    m_queue.append(payload);
    if (!m_current)
        presentNext();
    return true;
}

void InAppNotificationWindowController::discardPendingNotifications()
{
    m_queue.clear();
}

void InAppNotificationWindowController::presentNext()
{
    if (m_queue.isEmpty())
        return;
    m_current = m_queue.takeFirst();
    if (!m_panel)
        m_panel = new BannerPanel;
    static_cast<BannerPanel *>(m_panel.data())->setTexts(m_current->title, m_current->message);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        m_panel->move(area.center().x() - m_panel->width() / 2, area.top() + 64);
    }
    m_panel->show();
    Q_EMIT presented(*m_current);
    m_dismiss.set(Scheduler::instance().after(displayDuration, this, [this] { dismissCurrent(); }));
}

void InAppNotificationWindowController::dismissCurrent()
{
    m_current.reset();
    if (m_panel)
        m_panel->hide();
    Q_EMIT dismissed();
    presentNext();
}
