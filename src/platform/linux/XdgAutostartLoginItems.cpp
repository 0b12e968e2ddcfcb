/*
 * Switches starting at login on and off by writing, reading and deleting one desktop entry file.
 * No state is cached: status(), registerItem() and unregisterItem() each work out entryPath()
 * afresh and go to the disk, so a change made from outside shows on the next call. On registering,
 * desktopEntry() passes the executable path through quotedExecArgument() and then escapedValue(),
 * in that order, and the finished text is written as a whole. An empty optional means success; a
 * failure comes back as a LoginItemError.
 */
#include "platform/linux/XdgAutostartLoginItems.h"

#include "foundation/AppIdentity.h"
#include "foundation/SafeDataFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kFileDomain = QStringLiteral("QFileDevice");

LoginItemError fileError(QFileDevice::FileError code, const QString &description)
{
    return LoginItemError{kFileDomain, qint64(code), description};
}

// Escapes a value for a desktop entry string (backslash, line breaks, tabs).
QString escapedValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        // The backslash itself is escaped as well, or a reader would take one already in the value
        // for the start of an escape.
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Whether the [Desktop Entry] group of `text` holds Hidden=true.
bool isHidden(const QByteArray &text)
{
    // Keys count only while this is set, so a Hidden key in another group of the file is passed
    // over.
    bool inMainGroup = false;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        // The first Hidden key in the group settles the answer. The match is exact: Hidden=True or
        // Hidden=1 does not count as hidden.
        if (line.left(eq).trimmed() == "Hidden")
            return line.mid(eq + 1).trimmed() == "true";
    }
    return false;
}

} // namespace

std::unique_ptr<LoginItemService> LoginItemService::create()
{
    return std::make_unique<XdgAutostartLoginItems>();
}

XdgAutostartLoginItems::XdgAutostartLoginItems(QString autostartDirectory, QString executablePath)
    : m_autostartDirectory(std::move(autostartDirectory))
    , m_executablePath(std::move(executablePath))
{
}

QString XdgAutostartLoginItems::autostartDirectory() const
{
    if (!m_autostartDirectory.isEmpty())
        return m_autostartDirectory;
    return AppIdentity::xdgConfigHome() + QStringLiteral("/autostart");
}

QString XdgAutostartLoginItems::entryPath() const
{
    return autostartDirectory() + QLatin1Char('/') + QLatin1String(AppIdentity::applicationId)
        + QStringLiteral(".desktop");
}

LoginItemService::Status XdgAutostartLoginItems::status() const
{
    // Never blocks on a pipe in the entry's place nor reads a huge file.
    const SafeDataFile::ReadResult read = SafeDataFile::read(entryPath(), maximumEntryBytes);
    // An entry that cannot be read is reported like one that is not there; the caller gets no
    // error from here.
    if (!read.isRead())
        return Status::notRegistered;
    return isHidden(read.bytes) ? Status::notRegistered : Status::enabled;
}

// Replaces an entry that is already there. The new text has no Hidden key, so this also turns an
// item back on that had been switched off with Hidden=true.
std::optional<LoginItemError> XdgAutostartLoginItems::registerItem()
{
    const QString directory = autostartDirectory();
    if (SafeDataFile::makePrivateFolder(directory) != 0)
        return fileError(QFileDevice::WriteError,
                         QStringLiteral("无法创建自动启动文件夹“%1”。").arg(QDir::toNativeSeparators(directory)));

    QString executable = m_executablePath;
    // The path is fixed into the entry at this point: if the program moves later, the entry names
    // the old place until it is registered again.
    if (executable.isEmpty())
        executable = QCoreApplication::applicationFilePath();
    if (executable.isEmpty())
        return fileError(QFileDevice::OpenError, QStringLiteral("找不到应用程序的可执行文件。"));

    // The old entry stays as it was unless the new one is wholly written.
    if (const int error = SafeDataFile::write(entryPath(), desktopEntry(executable), 0644))
        return fileError(QFileDevice::WriteError, QStringLiteral("无法写入“%1”：%2")
                                                      .arg(QDir::toNativeSeparators(entryPath()),
                                                           SafeDataFile::errorText(error)));
    return std::nullopt;
}

std::optional<LoginItemError> XdgAutostartLoginItems::unregisterItem()
{
    QFile file(entryPath());
    if (!file.exists())
        return std::nullopt;
    if (!file.remove())
        return fileError(file.error(), QStringLiteral("无法删除“%1”：%2")
                                           .arg(QDir::toNativeSeparators(entryPath()), file.errorString()));
    return std::nullopt;
}

QString XdgAutostartLoginItems::quotedExecArgument(const QString &argument)
{
    // Reserved characters force quoting; inside quotes ", `, $ and \ are
    // escaped with a backslash. A literal % is written %%.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs quotes too, since without them it would vanish from the command
    // line. The whole argument is scanned before any copying, because the backslash escapes below
    // are added only when quotes are used.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    QString out;
    for (const QChar c : argument) {
        if (c == QLatin1Char('%')) {
            // Doubled with or without quotes, as a single % would start a field code: /opt/50%
            // becomes /opt/50%%.
            out += QStringLiteral("%%");
        } else if (needsQuotes && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                                   || c == QLatin1Char('\\'))) {
            out += QLatin1Char('\\');
            out += c;
        } else {
            out += c;
        }
    }
    return needsQuotes ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

QByteArray XdgAutostartLoginItems::desktopEntry(const QString &executablePath)
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + QLatin1String(AppIdentity::displayName) + QLatin1Char('\n');
    // Two layers of escaping, undone by a reader in reverse order, so they must not be swapped.
    // For /opt/a$b the quoting gives "/opt/a\$b", and the value escaping then doubles the
    // backslash: "/opt/a\\$b".
    text += QStringLiteral("Exec=") + escapedValue(quotedExecArgument(executablePath)) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}
