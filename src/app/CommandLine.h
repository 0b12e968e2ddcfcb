#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for: options, and tarrowin:// URLs for the
// running instance (or for this one when none runs). Any other argument is
// an error. Qt's own options (-platform, -display, -style …) pass through
// to Qt.
struct CommandLine {
    enum class Action { run, help, version, error };

    Action action = Action::run;
    QStringList urls;
    // The problem, for `error`.
    QString error;

    // `arguments` without the program name.
    static CommandLine parse(const QStringList &arguments);
    // The usage text `--help` prints; `program` is the name it was run as.
    static QString usage(const QString &program);
};
