// A drag source in a process of its own, for the island's drop tests: a
// window that starts dragging the files named on its command line as soon
// as the mouse is pressed on it and moved.
//
// Usage: drop_source_helper X Y [--internal] FILE...
// A FILE that starts with "file:" is taken as an encoded URL, so a test can
// hand over a name whose bytes are not UTF-8.
// Prints "ready X Y" (where its window is) once painted, "pointer in" when
// the pointer moves in its window, "pressed" on a press there and
// "finished <action>" when a drag ended.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource final : public QWidget {
public:
    DragSource(QList<QUrl> urls, bool internal) : m_urls(std::move(urls)), m_internal(internal) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Qt::darkCyan);
        if (m_announced)
            return;
        m_announced = true;
        const QPoint at = mapToGlobal(QPoint(0, 0));
        std::printf("ready %d %d\n", at.x(), at.y());
        std::fflush(stdout);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressedAt = event->position().toPoint();
        std::printf("pressed\n");
        std::fflush(stdout);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() == Qt::NoButton) {
            std::printf("pointer in\n");
            std::fflush(stdout);
        }
        if (!(event->buttons() & Qt::LeftButton) || m_dragging)
            return;
        if ((event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setUrls(m_urls);
        if (m_internal)
            mime->setData(QStringLiteral("com.personal.solvarren.folder-file-url"), m_urls.first().toEncoded());
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        std::printf("finished %d\n", int(action));
        std::fflush(stdout);
        m_dragging = false;
    }

private:
    QList<QUrl> m_urls;
    bool m_internal = false;
    QPoint m_pressedAt;
    bool m_dragging = false;
    bool m_announced = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 3)
        return 2;
    const int x = args.takeFirst().toInt();
    const int y = args.takeFirst().toInt();
    const bool internal = args.removeAll(QStringLiteral("--internal")) > 0;
    QList<QUrl> urls;
    for (const QString &path : args)
        urls.append(path.startsWith(QStringLiteral("file:")) ? QUrl::fromEncoded(path.toLatin1())
                                                             : QUrl::fromLocalFile(path));
    DragSource source(urls, internal);
    source.setMouseTracking(true); // moves without a button are seen too
    source.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    source.setGeometry(x, y, 200, 150);
    source.show();
    return app.exec();
}
