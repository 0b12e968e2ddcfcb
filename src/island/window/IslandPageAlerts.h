#pragma once

#include <QPointer>

#include "platform/AlertPresenter.h"

class IslandPointerTracker;

// The alerts the island's pages and cards ask for (the shelf's trash
// question and its failures, the mirror card's explanation): each is shown
// by the application's presenter, and while it is up the pointer layer is
// in its modal state, so the open island stays open under a pointer that
// went down onto the alert, and the hold after an alert follows its close.
// Without a tracker (gone, or none yet) the alerts are only shown.
class IslandPageAlerts final : public AlertPresenter {
public:
    explicit IslandPageAlerts(AlertPresenter &shown) : m_shown(shown) {}

    void setTracker(IslandPointerTracker *tracker) { m_tracker = tracker; }

    std::shared_ptr<PresentedAlert> present(const AlertContent &alert, std::function<void()> dismissed) override;
    void runModal(const AlertContent &alert) override;
    bool runModalChoice(const AlertContent &alert) override;
    bool runConfirmation(const ConfirmationContent &question) override;

private:
    // Enters the modal state now and leaves it when dropped (once).
    class Modal;

    AlertPresenter &m_shown;
    QPointer<IslandPointerTracker> m_tracker;
};
