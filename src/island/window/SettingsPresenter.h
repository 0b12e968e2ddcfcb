#pragma once

// The settings window's pages, in the sidebar's order.
enum class SettingsPage { home, todo, music, quickApps, clipboard, finderMenu, shortcuts, notifications, general, about };

// How the island reaches the settings window, which sits above the island:
// the application fills this in with the real window controller.
class SettingsPresenter {
public:
    virtual ~SettingsPresenter() = default;

    // The settings window exists and is shown.
    virtual bool isWindowVisible() const = 0;
    // Selects `page` (and the feedback sheet when asked), creates the window
    // when missing and presents it on top, centred on its screen.
    virtual void show(SettingsPage page, bool presentFeedback) = 0;
    // Brings the existing window to the front, re-centring only when asked.
    virtual void presentWindowOnTop(bool centerOnScreen) = 0;
};
