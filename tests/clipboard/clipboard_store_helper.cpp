// The clipboard history in a process of its own, for the X11 tests of what
// happens when the application quits.
//
// Usage: clipboard_store_helper FOLDER
//   keeps the history in FOLDER and records copies; prints "started".
//   Standard input commands: "copy" writes the newest record back to the
//   clipboard once there is one and prints "owner 1" (or "owner 0");
//   "quit" shuts the store down and quits as the application does.

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

#include "clipboard/ClipboardStore.h"
#include "foundation/UserDefaults.h"
#include "platform/SystemClipboard.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    UserDefaults defaults(folder + QStringLiteral("/defaults.json"));
    std::unique_ptr<SystemClipboard> clipboard = SystemClipboard::create();
    ClipboardStore store(folder + QStringLiteral("/ClipboardHistory"), defaults, {clipboard.get()});
    store.start();
    const auto say = [](const char *text) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        const QByteArray command = QByteArray(buffer, int(n)).trimmed();
        if (command == "copy") {
            auto *wait = new QTimer(&app);
            QObject::connect(wait, &QTimer::timeout, &app, [&store, wait, say] {
                store.syncNow();
                store.waitForBackgroundWork();
                if (store.items().isEmpty())
                    return;
                wait->deleteLater();
                say(store.copyToClipboard(store.items().first()).success ? "owner 1" : "owner 0");
            });
            wait->start(20);
        } else if (command == "quit") {
            store.shutdown();
            app.quit();
        }
    });
    say("started");
    return app.exec();
}
