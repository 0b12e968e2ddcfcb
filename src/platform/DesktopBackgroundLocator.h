#pragma once

#include <QString>

#include <optional>

// The screen whose desktop picture is wanted: the connector name Qt gives
// it (e.g. "HDMI-1"), its index in the screen list and the workspace shown.
struct DesktopPictureScreen {
    QString outputName;
    int index = 0;
    int workspace = 0;

    friend bool operator==(const DesktopPictureScreen &, const DesktopPictureScreen &) = default;
};

// Finds the file the desktop shows as its background picture on a screen.
// `locate()` reads the desktop's configuration (files, GSettings, helper
// programs) and may block for up to a few seconds: call it on a worker
// thread, never on the main thread. Implementations are thread-safe.
class DesktopBackgroundLocator {
public:
    virtual ~DesktopBackgroundLocator() = default;

    // The absolute path of the picture, or none when the desktop names none
    // (or names something that is not a local file).
    virtual std::optional<QString> locate(const DesktopPictureScreen &screen) const = 0;

    // The locator for the desktop this process runs on (XDG_CURRENT_DESKTOP).
    static const DesktopBackgroundLocator &system();
    // The screen the preview stands for: the focus window's, else the
    // primary, else the first; none without a screen. Main thread only.
    static std::optional<DesktopPictureScreen> currentScreen();
};
