#include "island/window/IslandPageAlerts.h"

#include "island/pointer/IslandPointerTracker.h"
#include "kit/KeyboardReturn.h"

#include <utility>

class IslandPageAlerts::Modal {
public:
    explicit Modal(IslandPointerTracker *tracker) : m_tracker(tracker), m_keyboard(LentKeyboard::ofFocus())
    {
        if (m_tracker)
            m_tracker->enterModal();
    }
    ~Modal() { leave(); }
    Modal(const Modal &) = delete;
    Modal &operator=(const Modal &) = delete;

    // The field the user typed into before the alert (a page's search) has
    // the keyboard again once it is answered: the window manager would
    // leave it on its fallback window, or on the settings window.
    void leave()
    {
        if (!std::exchange(m_left, true))
            m_keyboard.giveBack();
        if (m_tracker)
            std::exchange(m_tracker, nullptr)->leaveModal();
    }

private:
    QPointer<IslandPointerTracker> m_tracker;
    LentKeyboard m_keyboard;
    bool m_left = false;
};

std::shared_ptr<PresentedAlert> IslandPageAlerts::present(const AlertContent &alert, std::function<void()> dismissed)
{
    auto modal = std::make_shared<Modal>(m_tracker);
    return m_shown.present(alert, [modal, dismissed = std::move(dismissed)] {
        modal->leave();
        if (dismissed)
            dismissed();
    });
}

void IslandPageAlerts::runModal(const AlertContent &alert)
{
    Modal modal(m_tracker);
    m_shown.runModal(alert);
}

bool IslandPageAlerts::runModalChoice(const AlertContent &alert)
{
    Modal modal(m_tracker);
    return m_shown.runModalChoice(alert);
}

bool IslandPageAlerts::runConfirmation(const ConfirmationContent &question)
{
    Modal modal(m_tracker);
    return m_shown.runConfirmation(question);
}
