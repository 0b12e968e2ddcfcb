#pragma once

class ApplicationsProvider;
class InAppNotificationWindowController;
class NotificationSettingsViewModel;
class ReminderStore;
class QuickAppsStore;
class ShortcutsStore;
class TrayHost;
class UrlOpener;

// The desktop services the settings window's pages act through (not owned;
// they outlive the window). The application passes its own. A page without
// one says it cannot open the link, shows no tray or no banner, or stays the
// empty page (the to-do page without reminders, the notifications page
// without preferences).
struct SettingsWindowServices {
    UrlOpener *urls = nullptr;    // the legal pages' links and the feedback mail
    TrayHost *trayHost = nullptr; // the music page's note when there is no tray
    // The about pages' banners and the notifications page's preferences.
    InAppNotificationWindowController *banners = nullptr;
    NotificationSettingsViewModel *notificationSettings = nullptr;
    ReminderStore *reminders = nullptr; // the to-do page's reminders
    // The stores the quick-apps and shortcuts pages edit: the ones the
    // island's cards show. Without one the page is empty.
    QuickAppsStore *quickApps = nullptr;
    ShortcutsStore *shortcuts = nullptr;
    // The launcher model the "应用" page's picker lists: the island's, so
    // that one set of folder watchers serves both. Null: the page makes its
    // own.
    ApplicationsProvider *applications = nullptr;
};
