#pragma once

#include "platform/ApplicationOpener.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

// Opens desktop entries on an X11 desktop: an open window that certainly
// belongs to the entry (`isEntryWindow`, with the classes the other
// installed entries claim read off the main thread) is raised through
// _NET_ACTIVE_WINDOW;
// DBusActivatable=true calls org.freedesktop.Application.Activate and, when
// that fails (no such service), runs the Exec line as GLib does; anything
// else starts the Exec line detached, in Path=, with the field codes
// expanded and Terminal=true handed to x-terminal-emulator as a program with
// its arguments (never one line for a shell to split).
class XdgApplicationOpener final : public ApplicationOpener {
public:
    XdgApplicationOpener();
    ~XdgApplicationOpener() override;
    void open(const DesktopEntry &entry, std::function<void(Result)> done) override;

    // The command an entry runs: program first, then its arguments; nothing
    // when the Exec line does not split or is empty. The program is resolved
    // on PATH.
    // With `file`, the entry is asked to open it (its file field codes).
    static std::optional<QStringList> command(const DesktopEntry &entry,
                                              const DesktopEntryFile::OpenedFile *file = nullptr);
    // Runs the entry's Exec line (with `file` handed over) detached, as a
    // desktop launcher does: in Path= (else the home folder), with
    // launchEnvironment(), its output going nowhere of ours.
    static Result launch(const DesktopEntry &entry, const DesktopEntryFile::OpenedFile *file = nullptr);
    // Whether the session bus is one kept for what we start after we have
    // ended (our own, or the one scripts/run keeps): a program keeps it
    // only when we start it ourselves (it inherits the mark); one the bus
    // started would not, and ends with the bus.
    static bool busKeptForWhatWeStart();
    // `terminal` (a path, empty when none is installed) running `command`
    // in the form that terminal takes it.
    static QStringList terminalCommand(const QString &terminal, const QStringList &command);
    // The environment a started application gets: ours, without the display
    // platform this process forced on itself.
    static QProcessEnvironment launchEnvironment();
    // The object path of a D-Bus activatable application's ID
    // ("org.example.App" → "/org/example/App", "-" → "_").
    static QString activationObjectPath(const QString &desktopId);

    // What an open window says about the application it belongs to.
    struct WindowIdentity {
        QString instance;      // WM_CLASS, its first part ("xterm")
        QString windowClass;   // WM_CLASS, its second part ("XTerm")
        QString applicationId; // _GTK_APPLICATION_ID, else _KDE_NET_WM_DESKTOP_FILE (without ".desktop")
        bool desktopOrDock = false; // the desktop's background or a panel, never the user's work
    };
    // Whether the window is certainly the entry's: the window names the
    // entry's desktop-file ID as its application; or the entry names the
    // window's WM_CLASS (instance or class) in StartupWMClass; or, when the
    // entry names none and the window names no other application, its
    // WM_CLASS is the desktop-file ID (compared without case, a space
    // counting as "-"). A window whose WM_CLASS another entry names in its
    // StartupWMClass (`claimedByOthers`) is that entry's only: a browser's
    // web-app window (class "Google-chrome", instance "crx_<id>" that the
    // web app's own entry names) is not the browser's. A window whose
    // process merely runs the same program (`xterm -class Other`,
    // `xterm -e ssh host`, `python3 app.py`, `java -jar app.jar`) is not
    // either: that entry starts its program, as `gio launch` does.
    static bool isEntryWindow(const DesktopEntry &entry, const WindowIdentity &window,
                              const QSet<QString> &claimedByOthers = {});
    // The StartupWMClass values of the installed entries other than the one
    // with desktop-file ID `ownId` (reads the entry folders).
    static QSet<QString> classesClaimedByOthers(const QString &ownId);

private:
    static bool raiseExistingWindow(const DesktopEntry &entry, const QSet<QString> &claimedByOthers);
    static void startOrActivate(const DesktopEntry &entry, std::function<void(Result)> done);

    // Answers of work started off the main thread are dropped once it is gone.
    std::unique_ptr<QObject> m_context;
};
