#pragma once

#include <QList>

#include <functional>
#include <memory>
#include <utility>

#include "platform/AlertPresenter.h"

// Records every alert instead of showing it; `whileShown` runs inside the
// "modal" call, so a test can act while the alert is up.
class RecordingAlertPresenter final : public AlertPresenter {
public:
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

    // Records the alert in `shown` (a later change of its text replaces the
    // entry). Dismissed at once unless `keepsPresentedOpen`; then it stays
    // until `dismissPresented()`.
    std::shared_ptr<PresentedAlert> present(const AlertContent &alert, std::function<void()> dismissed) override
    {
        auto entry = std::make_shared<Presented>(this, int(shown.size()));
        shown.append(alert);
        if (!keepsPresentedOpen) {
            entry->open = false;
            if (dismissed)
                dismissed();
            return entry;
        }
        entry->dismissed = std::move(dismissed);
        presented.append(entry);
        return entry;
    }
    // Closes every presented alert still up, oldest first.
    void dismissPresented()
    {
        const QList<std::shared_ptr<Presented>> open = std::exchange(presented, {});
        for (const auto &entry : open) {
            entry->open = false;
            if (entry->dismissed)
                entry->dismissed();
        }
    }
    int presentedOpenCount() const { return int(presented.size()); }

    struct Presented final : PresentedAlert {
        Presented(RecordingAlertPresenter *owner, int index) : owner(owner), index(index) {}
        void setContent(const AlertContent &alert) override
        {
            if (open && index < owner->shown.size())
                owner->shown[index] = alert;
        }
        bool isShown() const override { return open; }
        RecordingAlertPresenter *owner;
        int index;
        bool open = true;
        std::function<void()> dismissed;
    };

    QList<AlertContent> shown;
    QList<std::shared_ptr<Presented>> presented;
    bool keepsPresentedOpen = false;
    QList<ConfirmationContent> confirmations;
    bool confirms = false; // the answer to every confirmation
    // What runModalChoice answers.
    bool choosesFirstButton = true;
    std::function<void(const AlertContent &)> whileShown;
};
