#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <optional>

class QKeyEvent;
class QWidget;

// Tells the repeats of a held key from new presses by the key's own presses
// and releases in the page's window, not by Qt's repeat flag alone. The X
// server repeats a held key as a release and a press with the same server
// time; Qt flags such a pair only when the press has already arrived while
// it handles the release, which on a busy machine it often has not. Here a
// press repeats its key when Qt says so, when the key is still down (a
// server asked for detectable repeats sends the presses alone), or when
// the key was released at the very time of the press: no finger lifts and
// presses a key within one millisecond.
class KeyRepeatWatch final : public QObject {
public:
    explicit KeyRepeatWatch(QWidget *page);
    ~KeyRepeatWatch() override;

    // Watches the keys of the page's window while on; turning it off
    // forgets what it saw.
    void setOn(bool on);
    bool isOn() const { return m_on; }
    // Whether `press` (a key press of the page's window) repeats its key.
    bool isRepeat(const QKeyEvent &press) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static quint32 keyOf(const QKeyEvent &event);

    struct KeyState {
        bool down = false;
        std::optional<quint64> releasedAt;
    };
    struct Press {
        quint32 key;
        quint64 time;
        bool repeat;
    };

    QPointer<QWidget> m_page;
    bool m_on = false;
    QHash<quint32, KeyState> m_keys;
    std::optional<Press> m_lastPress;
};
