#pragma once

#include <QString>

class QWidget;

// One modal message with a single button, shown above the island.
struct AlertContent {
    enum class Style { informational, warning };
    QString messageText;
    QString informativeText;
    QString buttonTitle;
    Style style = Style::informational;
};

// A question with a cancel and a confirm button, shown above the island.
struct ConfirmationContent {
    QString messageText;
    QString informativeText;
    QString cancelTitle;
    QString confirmTitle;
    bool destructive = false; // the confirm button does something that cannot simply be undone
};

// Runs modal alerts. The call returns once the user dismissed the alert; the
// event loop keeps running meanwhile (the island stays responsive to timers).
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    virtual void runModal(const AlertContent &alert) = 0;
    // Asks and returns true only when the confirm button was chosen
    // (Escape and closing the dialog cancel). A message box unless overridden.
    virtual bool runConfirmation(const ConfirmationContent &question);

    // The process-wide presenter: the installed one, else a message box.
    static AlertPresenter &instance();
    // Installs `presenter` (not owned) until replaced; nullptr restores the
    // message box. Tests install a RecordingAlertPresenter.
    static void setInstance(AlertPresenter *presenter);

    // Raises a dialog (alert, folder picker) over the island panel: the
    // island-alert window level, and the application comes to the front.
    static void elevateAboveIsland(QWidget *dialog);
    // Puts the visible elevated dialogs back on top; the island panel calls
    // it after raising itself, so a lower level never buries a higher one.
    static void raiseElevatedDialogs();
};
