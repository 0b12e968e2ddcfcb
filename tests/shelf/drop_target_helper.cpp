// A drop target in a process of its own, for the files page's drag-out
// tests: a window that accepts any drop, then prints what it received and
// quits.
//
// Usage: drop_target_helper X Y
// Prints "ready X Y" (where its window is) once painted, "over" for each
// position of a drag over it, then after a drop
// "urls <uri-list, space separated>", "internal <id>" and "action <n>".

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DropTarget final : public QWidget {
public:
    DropTarget() { setAcceptDrops(true); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Qt::darkMagenta);
        if (m_announced)
            return;
        m_announced = true;
        const QPoint at = mapToGlobal(QPoint(0, 0));
        std::printf("ready %d %d\n", at.x(), at.y());
        std::fflush(stdout);
    }
    void dragEnterEvent(QDragEnterEvent *event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        std::printf("over\n");
        std::fflush(stdout);
        event->acceptProposedAction();
    }
    void dropEvent(QDropEvent *event) override
    {
        QStringList urls;
        for (const QUrl &url : event->mimeData()->urls())
            urls << url.toString();
        const QByteArray internal = event->mimeData()->data(QStringLiteral("com.personal.solvarren.folder-file-url"));
        std::printf("urls %s\ninternal %s\naction %d\n", qPrintable(urls.join(' ')), internal.constData(),
                    int(event->proposedAction()));
        std::fflush(stdout);
        event->acceptProposedAction();
        QTimer::singleShot(300, qApp, &QApplication::quit);
    }

private:
    bool m_announced = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DropTarget target;
    target.setWindowTitle(QStringLiteral("drop target"));
    target.resize(300, 300);
    target.move(argc > 2 ? QPoint(atoi(argv[1]), atoi(argv[2])) : QPoint(40, 300));
    target.show();
    return app.exec();
}
