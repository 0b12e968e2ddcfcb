#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Starting a program that outlives the application, in a folder given by
// its bytes: a folder whose name is not UTF-8 is entered exactly, where a
// QProcess (whose working directory is text) would miss it.
namespace DetachedProcess {

// Starts `program` (an absolute path) with `arguments` in
// `workingDirectory`, its standard input from /dev/null, in a session of its
// own and reaped by the system, not by the application; it inherits neither
// the application's ignored SIGPIPE nor descriptors beyond the standard
// three. False, with the
// reason in `error`, when the folder cannot be entered or the program not
// run.
bool start(const QString &program, const QStringList &arguments, const QByteArray &workingDirectory,
           QString *error = nullptr);

struct Options {
    // Entered by its bytes; empty: the application's own.
    QByteArray workingDirectory;
    // "NAME=value" entries in place of the application's environment.
    std::optional<QStringList> environment;
    // Standard output and error to /dev/null rather than the application's.
    bool discardOutput = false;
};
// `start` with more choices.
bool startWith(const QString &program, const QStringList &arguments, const Options &options,
               QString *error = nullptr);

} // namespace DetachedProcess
