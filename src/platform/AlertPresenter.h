#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// One modal message with a button (and optionally a second, alternate one),
// shown above the island.
struct AlertContent {
    enum class Style { informational, warning };
    QString messageText;
    QString informativeText;
    QString buttonTitle;
    Style style = Style::informational;
    // A second button beside the first (empty: none); it also answers Escape.
    QString alternateButtonTitle = {};
};

// A question with a cancel and a confirm button, shown above the island.
struct ConfirmationContent {
    QString messageText;
    QString informativeText;
    QString cancelTitle;
    QString confirmTitle;
    bool destructive = false; // the confirm button does something that cannot simply be undone
};

// An alert `AlertPresenter::present` put up: its text can change while it is
// up (nothing happens once it is gone). Dropping the handle leaves it up.
class PresentedAlert {
public:
    virtual ~PresentedAlert() = default;
    virtual void setContent(const AlertContent &alert) = 0;
    virtual bool isShown() const = 0;
};

// Runs modal alerts. The call returns once the user dismissed the alert; the
// event loop keeps running meanwhile (the island stays responsive to timers).
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Puts `alert` up, modal to the application, and returns at once: no
    // event loop of its own runs, so work arriving meanwhile never opens an
    // alert inside it. `dismissed` runs on the main thread once the user
    // closed it. A message box unless overridden.
    virtual std::shared_ptr<PresentedAlert> present(const AlertContent &alert, std::function<void()> dismissed);

    virtual void runModal(const AlertContent &alert) = 0;
    // Runs an alert with two buttons: true when the user chose the first
    // (`buttonTitle`), false for the alternate one or Escape. Presenters that
    // show one button answer true.
    virtual bool runModalChoice(const AlertContent &alert)
    {
        runModal(alert);
        return true;
    }
    // Asks and returns true only when the confirm button was chosen
    // (Escape and closing the dialog cancel). A message box unless overridden.
    virtual bool runConfirmation(const ConfirmationContent &question);

    // The desktop's presenter: message boxes. The application makes one and
    // hands it to what shows alerts; tests hand a RecordingAlertPresenter.
    static std::unique_ptr<AlertPresenter> create();

    // Raises a dialog (alert, folder picker) over the island panel: the
    // island-alert window level, and the application comes to the front.
    static void elevateAboveIsland(QWidget *dialog);
    // Puts the visible elevated dialogs back on top; the island panel calls
    // it after raising itself, so a lower level never buries a higher one.
    static void raiseElevatedDialogs();
};
