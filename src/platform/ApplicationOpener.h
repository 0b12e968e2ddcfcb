#pragma once

#include "platform/DesktopEntry.h"

#include <functional>
#include <memory>

// Opens an installed application from its desktop entry, the way a desktop
// launcher does: an application that already shows a window is raised, a
// D-Bus activatable one is activated over the session bus, any other is
// started from its Exec line (never through a shell). The answer arrives on
// the main thread, possibly later (activation waits for the bus).
class ApplicationOpener {
public:
    enum class Result {
        launched,       // a new process started
        raised,         // an open window was brought forward
        activated,      // the application answered its D-Bus activation
        missingProgram, // the entry's program is not installed (any more)
        invalidCommand, // the entry's Exec line cannot be read
        failed,         // the start or the activation failed
    };
    static bool succeeded(Result r) { return r == Result::launched || r == Result::raised || r == Result::activated; }

    virtual ~ApplicationOpener() = default;
    virtual void open(const DesktopEntry &entry, std::function<void(Result)> done) = 0;

    // The desktop's opener (XdgApplicationOpener). The application makes one
    // and hands it to what opens applications; tests hand a recording one.
    static std::unique_ptr<ApplicationOpener> create();
};
