/*
 * Gives each terminal choice its name and the program with arguments that opens a folder in it.
 * command() picks the program and looks it up, returning nothing when it is not found.
 * installedTerminals() uses that same result as its test, so the list and the launch agree on what
 * is installed.
 */
#include "findermenu/FinderTerminals.h"

#include <QProcess>
#include <QStandardPaths>

namespace FinderTerminals {

QString displayName(FinderTerminalApp app)
{
    switch (app) {
    case FinderTerminalApp::terminal:
        return QStringLiteral("系统终端");
    case FinderTerminalApp::iterm:
        return QStringLiteral("iTerm2");
    case FinderTerminalApp::warp:
        return QStringLiteral("Warp");
    case FinderTerminalApp::ghostty:
        return QStringLiteral("Ghostty");
    case FinderTerminalApp::wezterm:
        return QStringLiteral("WezTerm");
    case FinderTerminalApp::kitty:
        return QStringLiteral("Kitty");
    case FinderTerminalApp::alacritty:
        return QStringLiteral("Alacritty");
    }
    return {};
}

std::optional<Command> command(FinderTerminalApp app, const QString &directory)
{
    QString program;
    QStringList arguments;
    switch (app) {
    case FinderTerminalApp::terminal: {
        // Quoted parts stay together, and the first word is the program: "kitty -1" gives kitty
        // with the argument -1. An unset or blank variable gives no words.
        const QStringList words = QProcess::splitCommand(qEnvironmentVariable("TERMINAL"));
        if (!words.isEmpty()) {
            program = words.first();
            arguments = words.mid(1);
        } else {
            program = QStringLiteral("x-terminal-emulator");
        }
        break;
    }
    // iTerm2 exists for macOS only.
    case FinderTerminalApp::iterm:
        return std::nullopt;
    // As with the system terminal, no argument names the folder, so the caller must start the
    // program with it as working directory.
    case FinderTerminalApp::warp:
        program = QStringLiteral("warp-terminal");
        break;
    case FinderTerminalApp::ghostty:
        program = QStringLiteral("ghostty");
        arguments = {QStringLiteral("--working-directory=") + directory};
        break;
    case FinderTerminalApp::wezterm:
        program = QStringLiteral("wezterm");
        arguments = {QStringLiteral("start"), QStringLiteral("--cwd"), directory};
        break;
    case FinderTerminalApp::kitty:
        program = QStringLiteral("kitty");
        arguments = {QStringLiteral("--directory"), directory};
        break;
    case FinderTerminalApp::alacritty:
        program = QStringLiteral("alacritty");
        arguments = {QStringLiteral("--working-directory"), directory};
        break;
    }
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    return Command{path, arguments};
}

QList<FinderTerminalApp> installedTerminals()
{
    QList<FinderTerminalApp> installed;
    for (FinderTerminalApp app : FinderTerminalApps::allCases()) {
        // The folder has no influence on whether a command is found, so any path will do.
        if (command(app, QStringLiteral("/")))
            installed.append(app);
    }
    // Keeps the list from ever being empty.
    if (installed.isEmpty())
        installed.append(FinderTerminalApp::terminal);
    return installed;
}

} // namespace FinderTerminals
