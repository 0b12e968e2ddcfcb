#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

// Takes the keys of a page's window while on: an application-wide event
// filter hands a key press to `handler` where it reaches the focus widget or
// the window (not at the widgets it passes between), while the page's
// window is the active one and no Shift, Control, Alt or Meta is held. The
// handler says whether it used the key (then no widget sees it).
// `onChanged` hears it turn on and off; a page that wants to hear the last
// turn off makes it before its own parts go.
class PageKeyCapture final : public QObject {
public:
    PageKeyCapture(QWidget *page, std::function<bool(const QKeyEvent &)> handler);
    ~PageKeyCapture() override;

    bool isOn() const { return m_on; }
    // Turns it on or off; false when it already was.
    bool setOn(bool on);

    std::function<void(bool on)> onChanged;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_page;
    std::function<bool(const QKeyEvent &)> m_handler;
    bool m_on = false;
};
