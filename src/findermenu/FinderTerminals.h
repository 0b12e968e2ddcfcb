#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "findermenu/model/FinderMenuModels.h"

// The terminals on this system: what each is called, whether it is
// installed (its program on PATH) and the argument list that opens a
// folder in it. Never a shell command line.
namespace FinderTerminals {

struct Command {
    QString program; // absolute path
    QStringList arguments;
};

// "系统终端", "iTerm2", "Warp", "Ghostty", "WezTerm", "Kitty", "Alacritty".
QString displayName(FinderTerminalApp app);
// The command that opens `directory` in the terminal (the directory is also
// its working directory); nothing when it is not installed. The system
// terminal is $TERMINAL (split into arguments), else x-terminal-emulator.
std::optional<Command> command(FinderTerminalApp app, const QString &directory);
// The installed terminals in order; only the system terminal when none is.
QList<FinderTerminalApp> installedTerminals();

} // namespace FinderTerminals
