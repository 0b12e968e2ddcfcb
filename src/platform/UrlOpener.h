#pragma once

#include <QString>
#include <QUrl>

#include <memory>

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

    // The desktop's opener (xdg-open, else gio). The application makes one
    // and hands it to what opens links; tests hand a RecordingUrlOpener.
    static std::unique_ptr<UrlOpener> create();

    // Makes QDesktopServices::openUrl of file, web and mail URLs go through
    // `opener` (Qt would start its launcher with every descriptor we hold);
    // null gives them back to Qt. The opener outlives the route.
    static void routeDesktopServices(UrlOpener *opener);
};
