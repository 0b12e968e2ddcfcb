#include "platform/FileOpener.h"
#include "platform/ChildProcess.h"

#include <QCoreApplication>
#include <QProcess>

#include <memory>

#include <unistd.h>

namespace {

// `gio open <path>`, run directly (never through a shell): GLib's
// default-application lookup over mimeapps.list and the desktop entries. It
// exits non-zero when no application handles the type or the file is gone.
// It runs in a session of its own with its input from /dev/null, as a
// tile's application starts: what it opens is the user's, out of reach of
// a Ctrl-C in the terminal that started the application (which signals
// that terminal's whole foreground group), of the application's input, and
// writing to nothing of the application's (its standard output and error
// go to /dev/null, as for a tile's application: a terminal the user closed
// or a pipe no one reads any more never ends it).
class GioFileOpener final : public FileOpener {
public:
    void open(const QString &path, std::function<void(bool)> done) override
    {
        auto *process = new QProcess(QCoreApplication::instance());
        process->setProgram(QStringLiteral("gio"));
        process->setArguments({QStringLiteral("open"), path});
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->setStandardInputFile(QProcess::nullDevice());
        ChildProcess::prepare(*process, [] { ::setsid(); });
        auto answered = std::make_shared<bool>(false);
        auto answer = [answered, done](bool ok) {
            if (*answered)
                return;
            *answered = true;
            if (done)
                done(ok);
        };
        QObject::connect(process, &QProcess::finished, process, [process, answer](int code, QProcess::ExitStatus status) {
            answer(status == QProcess::NormalExit && code == 0);
            process->deleteLater();
        });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            answer(false);
            process->deleteLater();
        });
        process->start();
    }
};

} // namespace

std::unique_ptr<FileOpener> FileOpener::create()
{
    return std::make_unique<GioFileOpener>();
}
