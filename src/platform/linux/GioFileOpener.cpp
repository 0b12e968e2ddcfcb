#include "platform/FileOpener.h"
#include "platform/ChildProcess.h"
#include "platform/DesktopEntryIndex.h"
#include "platform/linux/XdgApplicationOpener.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <memory>
#include <optional>

#include <unistd.h>

namespace {

// Runs `gio` with `arguments` directly (never through a shell), in a
// session of its own with its input from /dev/null, as a tile's application
// starts: what it opens is the user's, out of reach of a Ctrl-C in the
// terminal that started the application (which signals that terminal's
// whole foreground group), of the application's input, and writing to
// nothing of the application's (its errors go to /dev/null, its output
// too unless `keepOutput`: a terminal the user closed or a pipe no one
// reads any more never ends it). `done` gets whether it exited with status
// 0 and, with `keepOutput`, what it printed (at most 64 KiB).
void runGio(const QStringList &arguments, bool keepOutput, std::function<void(bool, QByteArray)> done)
{
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(QStringLiteral("gio"));
    process->setArguments(arguments);
    if (keepOutput) {
        // What it prints is read in the one language it is parsed in.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process->setProcessEnvironment(environment);
    } else {
        process->setStandardOutputFile(QProcess::nullDevice());
    }
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    ChildProcess::prepare(*process, [] { ::setsid(); });
    auto answered = std::make_shared<bool>(false);
    auto output = std::make_shared<QByteArray>();
    auto answer = [answered, done, output](bool ok) {
        if (*answered)
            return;
        *answered = true;
        if (done)
            done(ok, *output);
    };
    constexpr qsizetype outputBound = 64 * 1024;
    const auto take = [process, output] {
        const QByteArray more = process->readAllStandardOutput();
        if (output->size() < outputBound)
            output->append(more.left(outputBound - output->size()));
    };
    if (keepOutput)
        QObject::connect(process, &QProcess::readyReadStandardOutput, process, take);
    QObject::connect(process, &QProcess::finished, process,
                     [process, answer, take, keepOutput](int code, QProcess::ExitStatus status) {
                         if (keepOutput)
                             take();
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

// The text after "<key>: " on the first line of `output` that starts with
// `key` (leading spaces ignored); empty when there is none.
QString valueAfter(const QByteArray &output, const QByteArray &key)
{
    for (const QByteArray &raw : output.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith(key))
            continue;
        const qsizetype colon = line.lastIndexOf(": ");
        return colon < 0 ? QString() : QString::fromUtf8(line.mid(colon + 2).trimmed());
    }
    return {};
}

// The file as an application takes it: its path and its URL. Nothing for a
// name whose bytes are not UTF-8 (a path argument could not carry it).
std::optional<DesktopEntryFile::OpenedFile> openedFile(const QString &location)
{
    DesktopEntryFile::OpenedFile file;
    if (location.startsWith(QLatin1String("file:"))) {
        const QUrl url(location);
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!url.isLocalFile() || !bytes.isValidUtf8())
            return std::nullopt;
        file.path = QString::fromUtf8(bytes);
        file.url = location;
    } else {
        file.path = location;
        file.url = QString::fromLatin1(QUrl::fromLocalFile(location).toEncoded());
    }
    return file;
}

// `gio open <path>`: GLib's default-application lookup over mimeapps.list
// and the desktop entries, and its launch. It exits non-zero when no
// application handles the type or the file is gone.
//
// On a bus kept for what we start (our own, when the start had none) an
// application the bus activates for GLib would end with the bus, its
// unsaved text with it: there the default application GLib names for the
// file's type is started from its Exec line, as a tile's is, and so keeps
// the bus while it runs. `gio open` remains for a file no installed entry
// takes by its path.
class GioFileOpener final : public FileOpener {
public:
    GioFileOpener() : m_context(std::make_unique<QObject>()) {}

    void open(const QString &path, std::function<void(bool)> done) override
    {
        if (!done)
            done = [](bool) {};
        const std::optional<DesktopEntryFile::OpenedFile> opened = openedFile(path);
        if (!XdgApplicationOpener::busKeptForWhatWeStart() || !opened) {
            openWithGio(path, std::move(done));
            return;
        }
        QPointer<QObject> guard(m_context.get());
        runGio({QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::content-type"), path}, true,
               [guard, path, file = *opened, done](bool ok, const QByteArray &info) {
                   const QString type = valueAfter(info, "standard::content-type");
                   if (!guard)
                       return;
                   if (!ok || type.isEmpty()) {
                       // The file is gone or cannot be read: as `gio open` says.
                       done(false);
                       return;
                   }
                   runGio({QStringLiteral("mime"), type}, true, [guard, path, file, done](bool ok, const QByteArray &mime) {
                       QString id = ok ? valueAfter(mime, "Default application for") : QString();
                       if (!guard)
                           return;
                       if (id.isEmpty()) {
                           done(false); // no application takes the type
                           return;
                       }
                       if (id.endsWith(QLatin1String(".desktop")))
                           id.chop(8);
                       launchEntry(guard, id, path, file, done);
                   });
               });
    }

private:
    static void openWithGio(const QString &path, std::function<void(bool)> done)
    {
        runGio({QStringLiteral("open"), path}, false, [done](bool ok, const QByteArray &) {
            if (done)
                done(ok);
        });
    }

    // Reads the entry off the main thread (the user's application folder is
    // the user's storage), then starts it on the main thread.
    static void launchEntry(const QPointer<QObject> &guard, const QString &id, const QString &path,
                            const DesktopEntryFile::OpenedFile &file, std::function<void(bool)> done)
    {
        QThread *thread = QThread::create([guard, id, path, file, done] {
            const std::optional<DesktopEntry> entry = DesktopEntryIndex::entryForId(id);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, entry, path, file, done] {
                if (!guard)
                    return;
                if (!entry) {
                    openWithGio(path, done);
                    return;
                }
                done(XdgApplicationOpener::launch(*entry, &file) == ApplicationOpener::Result::launched);
            }, Qt::QueuedConnection);
        });
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
    }

    // Answers of work started for an opener that is gone are dropped.
    std::unique_ptr<QObject> m_context;
};

} // namespace

std::unique_ptr<FileOpener> FileOpener::create()
{
    return std::make_unique<GioFileOpener>();
}
