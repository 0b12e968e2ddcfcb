#pragma once

class ReminderStore;
class TrayHost;
class UrlOpener;

// The desktop services the settings window's pages act through (not owned;
// they outlive the window). The application passes its own. A page without
// one says it cannot open the link, or shows no tray; without reminders
// the to-do page is an empty page.
struct SettingsWindowServices {
    UrlOpener *urls = nullptr;    // the legal pages' links and the feedback mail
    TrayHost *trayHost = nullptr; // the music page's note when there is no tray
    ReminderStore *reminders = nullptr; // the to-do page's reminders
};
