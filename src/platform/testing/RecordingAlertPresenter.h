#pragma once

#include <QList>

#include <functional>

#include "platform/AlertPresenter.h"

// Records every alert instead of showing it; `whileShown` runs inside the
// "modal" call, so a test can act while the alert is up.
class RecordingAlertPresenter final : public AlertPresenter {
public:
    RecordingAlertPresenter() { AlertPresenter::setInstance(this); }
    ~RecordingAlertPresenter() override { AlertPresenter::setInstance(nullptr); }

    void runModal(const AlertContent &alert) override
    {
        shown.append(alert);
        if (whileShown)
            whileShown(alert);
    }

    bool runConfirmation(const ConfirmationContent &question) override
    {
        confirmations.append(question);
        return confirms;
    }

    bool runModalChoice(const AlertContent &alert) override
    {
        runModal(alert);
        return choosesFirstButton;
    }

    QList<AlertContent> shown;
    QList<ConfirmationContent> confirmations;
    bool confirms = false; // the answer to every confirmation
    // What runModalChoice answers.
    bool choosesFirstButton = true;
    std::function<void(const AlertContent &)> whileShown;
};
