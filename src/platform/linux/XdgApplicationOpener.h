#pragma once

#include "platform/ApplicationOpener.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

// Opens desktop entries on an X11 desktop: an open window of the
// application (its WM_CLASS equal to StartupWMClass, else a window whose
// process runs the entry's program) is raised through _NET_ACTIVE_WINDOW;
// DBusActivatable=true calls org.freedesktop.Application.Activate and, when
// that fails (no such service), runs the Exec line as GLib does; anything
// else starts the Exec line detached, in Path=, with the field codes
// expanded and Terminal=true handed to x-terminal-emulator as a program with
// its arguments (never one line for a shell to split).
class XdgApplicationOpener final : public ApplicationOpener {
public:
    void open(const DesktopEntry &entry, std::function<void(Result)> done) override;

    // The command an entry runs: program first, then its arguments; nothing
    // when the Exec line does not split or is empty. The program is resolved
    // on PATH.
    static std::optional<QStringList> command(const DesktopEntry &entry);
    // `terminal` (a path, empty when none is installed) running `command`
    // in the form that terminal takes it.
    static QStringList terminalCommand(const QString &terminal, const QStringList &command);
    // The environment a started application gets: ours, without the display
    // platform this process forced on itself.
    static QProcessEnvironment launchEnvironment();
    // The object path of a D-Bus activatable application's ID
    // ("org.example.App" → "/org/example/App", "-" → "_").
    static QString activationObjectPath(const QString &desktopId);

private:
    static bool raiseExistingWindow(const DesktopEntry &entry);
};
