#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// The X server's own screen saver (MIT-SCREEN-SAVER): reports when it turns
// on (the screens go dark) and off again. Silent without X11 or without the
// extension.
class X11ScreenSaverWatch final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11ScreenSaverWatch(QObject *parent = nullptr);
    ~X11ScreenSaverWatch() override;

    bool isWatching() const { return m_firstEvent != 0; }
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void activeChanged(bool active);

private:
    quint8 m_firstEvent = 0;
};
