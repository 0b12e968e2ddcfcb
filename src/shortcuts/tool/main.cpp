// tarrowin-shortcuts: lists and runs the user's shortcuts, the executables
// and application desktop entries in
// $XDG_CONFIG_HOME/com.personal.Tarrowin/shortcuts/.
//
//   tarrowin-shortcuts list [--show-identifiers]
//   tarrowin-shortcuts run <identifier | name> [--input-path FILE]
//
// A run of an executable replaces this process with it (never through a
// shell), so its status is the shortcut's. A desktop entry opens its
// application as a launcher does, detached in a session of its own, and
// exits 0 once the application has started: the application is the user's
// from then on. An unknown shortcut or one that cannot start exits 1 with
// one line on standard error naming what is missing.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "ShortcutsFolder.h"
#include "platform/DetachedProcess.h"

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

// Why a program could not start, naming what is missing.
QString startFailure(const QString &shortcut, const QString &program, int error)
{
    if (error == ENOENT)
        return QStringLiteral("找不到程序“%1”。").arg(ShortcutsFolder::displayName(program));
    if (error == EACCES)
        return QStringLiteral("没有权限运行“%1”。").arg(ShortcutsFolder::displayName(program));
    return QStringLiteral("无法启动快捷指令“%1”：%2").arg(shortcut, QString::fromLocal8Bit(std::strerror(error)));
}

// The interpreter a script names on its first line ("#!/bin/sh" gives
// /bin/sh), or the script itself: what is missing when exec finds no file.
QString missingProgramOf(const QString &path)
{
    QFile file(path);
    if (QFileInfo::exists(path) && file.open(QIODevice::ReadOnly)) {
        const QByteArray line = file.readLine(4096).trimmed();
        if (line.startsWith("#!")) {
            const QByteArray interpreter = line.mid(2).trimmed().split(' ').value(0).split('\t').value(0);
            if (!interpreter.isEmpty())
                return QFile::decodeName(interpreter);
        }
    }
    return path;
}

// Opens a desktop entry's application detached; 0 once it has started.
int open(const FolderShortcut &shortcut, const QStringList &command)
{
    const QString program = command.first().contains(QLatin1Char('/'))
                                ? command.first()
                                : QStandardPaths::findExecutable(command.first());
    if (program.isEmpty() || !QFileInfo(program).isFile())
        return fail(startFailure(shortcut.name, command.first(), ENOENT));
    // Its output is its own, not the run's: a program writing long after the
    // run has ended must not find the run's pipes.
    DetachedProcess::Options options;
    options.discardOutput = true;
    QString error;
    if (DetachedProcess::startWith(program, command.mid(1), options, &error))
        return 0;
    return fail(QStringLiteral("无法启动“%1”：%2").arg(ShortcutsFolder::displayName(command.first()), error));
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
    if (match->isDesktopEntry)
        return open(*match, *command);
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
    ::execv(argv[0], argv.data());
    const int reason = errno;
    return fail(startFailure(match->name, reason == ENOENT ? missingProgramOf(match->path) : match->path, reason));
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
