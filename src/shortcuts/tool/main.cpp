// tarrowin-shortcuts: lists and runs the user's shortcuts, the executables
// and application desktop entries in
// $XDG_CONFIG_HOME/com.personal.Tarrowin/shortcuts/.
//
//   tarrowin-shortcuts list [--show-identifiers]
//   tarrowin-shortcuts run <identifier | name> [--input-path FILE]
//
// A run replaces this process with the shortcut (never through a shell), so
// its status is the shortcut's. An unknown shortcut or one that cannot
// start exits 1 with one line on standard error.

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "ShortcutsFolder.h"

namespace {
QString configHome()
{
    const QByteArray value = qgetenv("XDG_CONFIG_HOME");
    if (!value.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(value)))
        return QFile::decodeName(value);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString folder() { return configHome() + QStringLiteral("/com.personal.Tarrowin/shortcuts"); }

int fail(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    ::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    return 1;
}

int usage()
{
    return fail(QStringLiteral("用法：tarrowin-shortcuts list [--show-identifiers] | run <标识符或名称> [--input-path 文件]"));
}

int list(bool showIdentifiers)
{
    QByteArray out;
    for (const FolderShortcut &shortcut : ShortcutsFolder::scan(folder())) {
        out += shortcut.name.toUtf8();
        if (showIdentifiers)
            out += " (" + shortcut.id.toString(QUuid::WithoutBraces).toUpper().toUtf8() + ")";
        out += '\n';
    }
    ::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

int run(const QString &wanted, const QString &inputPath)
{
    const QList<FolderShortcut> shortcuts = ShortcutsFolder::scan(folder());
    const QUuid wantedId = QUuid::fromString(wanted);
    const FolderShortcut *match = nullptr;
    for (const FolderShortcut &shortcut : shortcuts)
        if (!wantedId.isNull() && shortcut.id == wantedId) {
            match = &shortcut;
            break;
        }
    if (!match)
        for (const FolderShortcut &shortcut : shortcuts)
            if (shortcut.name == wanted) {
                match = &shortcut;
                break;
            }
    if (!match)
        return fail(QStringLiteral("找不到快捷指令“%1”。").arg(ShortcutsFolder::displayName(wanted)));
    QString error;
    const auto command = ShortcutsFolder::commandLine(*match, &error);
    if (!command)
        return fail(error);
    if (!inputPath.isEmpty()) {
        const int fd = ::open(QFile::encodeName(inputPath).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return fail(QStringLiteral("无法打开输入文件：%1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (::dup2(fd, STDIN_FILENO) < 0)
            return fail(QStringLiteral("无法打开输入文件：%1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        ::close(fd);
    }
    std::vector<QByteArray> storage;
    for (const QString &argument : *command)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    if (match->isDesktopEntry)
        ::execvp(argv[0], argv.data());
    else
        ::execv(argv[0], argv.data());
    return fail(QStringLiteral("无法启动快捷指令“%1”：%2")
                    .arg(match->name, QString::fromLocal8Bit(std::strerror(errno))));
}
} // namespace

int main(int argc, char **argv)
{
    // No application object: starting one costs more than the listing.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.isEmpty())
        return usage();
    if (arguments.first() == QLatin1String("list")) {
        if (arguments.size() == 1)
            return list(false);
        if (arguments.size() == 2 && arguments.at(1) == QLatin1String("--show-identifiers"))
            return list(true);
        return usage();
    }
    if (arguments.first() == QLatin1String("run") && arguments.size() >= 2) {
        QString input;
        if (arguments.size() == 4 && arguments.at(2) == QLatin1String("--input-path"))
            input = arguments.at(3);
        else if (arguments.size() != 2)
            return usage();
        return run(arguments.at(1), input);
    }
    return usage();
}
