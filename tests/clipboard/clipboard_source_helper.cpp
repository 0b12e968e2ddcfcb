// Another application that copies to the CLIPBOARD selection, for the
// clipboard history's X11 tests.
//
// Usage: clipboard_source_helper TYPE FILE [TYPE FILE...]
//   offers each FILE's bytes under its TYPE (a MIME name or any X target
//   name), prints "ready" and serves pastes until another client takes the
//   clipboard or standard input closes.

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const char *text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void quitWhenStdinCloses(QApplication &app)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, notifier] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            notifier->setEnabled(false);
            app.quit();
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = app.arguments().mid(1);
    quitWhenStdinCloses(app);
    QClipboard *clipboard = QApplication::clipboard();

    auto *mime = new QMimeData;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        QFile file(args.at(i + 1));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        mime->setData(args.at(i), file.readAll());
    }
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    QObject::connect(clipboard, &QClipboard::changed, &app, [&app, clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            app.quit();
    });
    say(clipboard->ownsClipboard() ? "ready" : "refused");
    return app.exec();
}
