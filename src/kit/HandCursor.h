#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Turns the pointer into the pointing hand while it is over a widget, the
// sign that something is clickable. All such widgets share one count of
// hovered widgets: the arrow comes back only when the count returns to 0,
// and only if the pointing hand is still the current cursor (another cursor
// set meanwhile, such as a resize cursor, is left alone).
//
// The current cursor is the cursor of the hovered widget's window; widgets
// below it that set their own cursor (a text field) keep theirs.
namespace HandCursor {
// Applies the modifier to `widget` (once; further calls do nothing).
void install(QWidget *widget);
// Whether `widget` has the modifier.
bool isInstalled(const QWidget *widget);
} // namespace HandCursor

// The shared count of hovered widgets; never below 0.
namespace HandCursorCoordinator {
int activeHoverCount();
// Forgets the count and the windows it changed (tests only).
void reset();
} // namespace HandCursorCoordinator

// The per-widget state: whether this widget currently counts as hovered.
class HandCursorModifier final : public QObject {
    Q_OBJECT
public:
    explicit HandCursorModifier(QWidget *widget);
    ~HandCursorModifier() override;

    bool isHovering() const { return m_isHovering; }
    // Hover changed: `hovering` is true on entering and false on leaving.
    void hoverChanged(bool hovering);
    // The widget disappeared (hidden or destroyed).
    void disappeared();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void leave();

    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_window;
    bool m_isHovering = false;
};
