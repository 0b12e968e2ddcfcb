/*
 * Shows an item in the desktop's file manager over the session bus, or opens a folder with the
 * default handler when the bus is missing or the call fails. Both entry points turn their path
 * into a file URI and prepare a fallback that reports false; one shared function then makes the
 * call and reports true after a reply without error.
 */
#include "platform/FileManagerReveal.h"

#include "platform/linux/DBusCalls.h"
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

#include <sys/stat.h>

namespace FileManagerReveal {
namespace {
// A file URI of a path's bytes.
QUrl fileUrl(const QByteArray &nativePath)
{
    return QUrl::fromEncoded("file://" + nativePath.toPercentEncoding("/"), QUrl::StrictMode);
}

// Asks the file manager to show `uri`, else runs `openFolder`.
void show(const QString &uri, const std::function<void()> &openFolder, std::function<void(bool)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{uri} << QString();
    const auto answered = [done, openFolder](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            openFolder();
            return;
        }
        if (done)
            done(true);
    };
    DBusCalls::whenAnswered(bus, message, nullptr, answered, 5000);
}
} // namespace

void showItem(const QString &path, std::function<void(bool)> done)
{
    auto openFolder = [path, done] {
        const QFileInfo info(path);
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
        if (done)
            done(false);
    };
    show(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), openFolder, done);
}

void showNativeItem(const QByteArray &nativePath, std::function<void(bool)> done)
{
    auto openFolder = [nativePath, done] {
        // A failed stat leaves isDir false, so an item that is already gone still opens its parent
        // folder.
        struct stat st {};
        const bool isDir = ::stat(nativePath.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        const qsizetype slash = nativePath.lastIndexOf('/');
        // For "/a" the slash is at 0, and the minimum length of 1 keeps "/" instead of an empty
        // path.
        QDesktopServices::openUrl(fileUrl(isDir || slash < 0 ? nativePath : nativePath.left(std::max<qsizetype>(slash, 1))));
        if (done)
            done(false);
    };
    show(QString::fromLatin1(fileUrl(nativePath).toEncoded()), openFolder, done);
}

} // namespace FileManagerReveal
