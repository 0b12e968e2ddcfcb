#pragma once

#include <QObject>

#include <memory>

class IslandSettings;
class QCoreApplication;
class UserDefaults;

// The start-up writes of the settings and the crash handler, and the final
// flush of the user defaults. The settings are the island's one instance.
class ApplicationLifecycle : public QObject {
    Q_OBJECT
public:
    ApplicationLifecycle(UserDefaults &defaults, IslandSettings &settings, QObject *parent = nullptr);
    ~ApplicationLifecycle() override;

    IslandSettings &settings() const { return m_settings; }

    // The start sequence, once the application object exists: the
    // uncaught-exception handler first, then the settings' start-up writes.
    void didFinishLaunching();
    // The stop sequence; runs once, later calls do nothing. Ends by writing
    // the user defaults to disk.
    void willTerminate();

private:
    UserDefaults &m_defaults;
    IslandSettings &m_settings;
    bool m_didTerminate = false;
};

// Names the running application (its id, desktop file and version) once the
// application object exists. Window titles stay exactly as each window sets
// them.
void applyApplicationIdentity();

// SIGTERM and SIGINT quit `app` through its event loop, so the orderly stop
// runs.
void installTerminationHandlers(QCoreApplication &app);

// Starts Tarrowin: the application object, its settings and services, and
// the orderly stop on quit, SIGTERM or SIGINT. Returns the exit code.
int runTarrowin(int argc, char **argv);

// How long quitting lets work on the program's own threads finish.
inline constexpr int quitGraceMilliseconds = 500;
// After the orderly stop: whether nothing is left that quitting would wait
// for (work on our threads done within `quitGraceMilliseconds`, no read of
// a user's file running, no page renderer's process left).
bool quitFinishesInTime();
// Ends the process at once with `code`: our own streams flushed, nothing
// torn down (a thread still waiting on a disk may use it).
[[noreturn]] void endNow(int code);
