#pragma once

#include <QString>
#include <QUrl>

// Hands a URL (web page, "mailto:" mail, folder) to the desktop's default
// handler. The launcher is started detached with the URL as its only
// argument, never through a shell; a launcher that started counts as
// success, whatever the handler does later.
class UrlOpener {
public:
    enum class Result {
        started,    // the launcher is running
        noLauncher, // neither xdg-open nor gio is installed
        failed,     // the launcher could not be started, or the URL is empty
    };

    virtual ~UrlOpener() = default;
    virtual Result open(const QUrl &url) = 0;

    // The process-wide opener (the desktop's unless a test installed one).
    static UrlOpener &shared();
    // Installs `opener` (not owned) until replaced; nullptr restores the
    // desktop's.
    static void setShared(UrlOpener *opener);
};
