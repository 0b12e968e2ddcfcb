#pragma once

#include <QObject>

class QWindow;

// Whether a top-level window is covered whole by other windows, where the
// display server can tell. On X11 without a compositing manager the server
// reports each change of a window's visibility (the window is then fully,
// partly or not obscured); with one, every window is drawn off screen and
// never counts as covered, so only its exposure can be known. Off X11
// nothing is ever covered. Main thread only.
class WindowOcclusion final : public QObject {
    Q_OBJECT
public:
    static WindowOcclusion &instance();

    // Starts following `window` (its native window must exist; again when
    // it was made anew). A window followed only once it is covered counts as
    // uncovered until the next change.
    void follow(QWindow &window);
    // Whether `window` is followed and covered whole now.
    bool isCovered(const QWindow &window) const;

signals:
    void coveredChanged(QWindow *window, bool covered);

private:
    WindowOcclusion();
    ~WindowOcclusion() override;
    struct State;
    State *m_state;
};
