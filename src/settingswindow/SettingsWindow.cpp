#include "settingswindow/SettingsWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include "settingswindow/SettingsWindowGeometry.h"

// An opaque picture of the held content. It takes no mouse events and no
// focus, so what the pointer and the keyboard reach is the live content
// below it; being opaque, it spares the window painting anything under it.
class SettingsWindowStill final : public QWidget {
public:
    explicit SettingsWindowStill(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("settingsWindowStill"));
    }

    void setPicture(QImage picture) { m_picture = std::move(picture); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The paint is clipped to the part the window shows.
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), m_picture);
    }

private:
    QImage m_picture;
};

SettingsWindow::SettingsWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Tarrowin 设置"));
    setMinimumSize(SettingsWindowGeometry::minimumSize);
    setObjectName(QStringLiteral("settingsWindow"));
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::setContent(QWidget *content)
{
    releaseContent();
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
}

QWidget *SettingsWindow::contentStill() const
{
    return m_still;
}

void SettingsWindow::holdContent(QSize size)
{
    if (!m_content || size.isEmpty())
        return;
    if (m_heldSize && m_heldSize->width() >= size.width() && m_heldSize->height() >= size.height())
        return;
    m_heldSize = size;
    m_content->setGeometry(QRect(QPoint(0, 0), size));
    settleLayouts();

    // Drawn once as the window would draw it, then kept opaque so that
    // showing it is a plain copy.
    const QPixmap drawn = m_content->grab();
    QImage picture(drawn.size(), QImage::Format_RGB32);
    picture.setDevicePixelRatio(drawn.devicePixelRatio());
    picture.fill(palette().color(QPalette::Window));
    {
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, drawn);
    }

    if (!m_still)
        m_still = new SettingsWindowStill(this);
    m_still->setPicture(std::move(picture));
    m_still->setGeometry(QRect(QPoint(0, 0), size));
    m_still->raise();
    m_still->show();
    m_still->update();
}

namespace {

// Counts the layout requests delivered while it lives.
class LayoutRequestCounter final : public QObject {
public:
    LayoutRequestCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~LayoutRequestCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return false;
    }
};

} // namespace

void SettingsWindow::settleLayouts()
{
    // A layout that settles asks its parent's layout to settle next, one
    // level per delivery of the posted requests: deliver them until none is
    // left (bounded, in case a widget keeps asking).
    for (int pass = 0; pass < 32; ++pass) {
        LayoutRequestCounter counter;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (counter.count == 0)
            return;
    }
}

void SettingsWindow::releaseContent()
{
    if (!m_heldSize)
        return;
    m_heldSize.reset();
    if (m_content)
        m_content->setGeometry(rect());
    delete m_still;
    m_still = nullptr;
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    emit closing();
    event->accept();
}

void SettingsWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit resized(size()); // a resize nobody asked for releases a hold
    if (m_content && !m_heldSize)
        m_content->setGeometry(rect());
}

void SettingsWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    emit moved();
}

void SettingsWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        emit windowStateChanged(static_cast<QWindowStateChangeEvent *>(event)->oldState());
}
