#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

#include "clipboard/ClipboardModels.h"

class AppButton;
class ClipboardHotKeyManager;
class ClipboardHotKeyRecorder;
class KitTextLabel;

// The button that shows the hot key and, while recording, "请按下快捷键…".
class ClipboardHotKeyRecorderButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ClipboardHotKeyRecorderButton(QWidget *parent = nullptr);
    void setState(bool recording, const QString &displayString);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_recording = false;
    QString m_display;
};

// The settings page's hot-key control: the reset button ("恢复 Super+V",
// only while idle and away from the default), the recorder button and, under
// them, the hint when a pressed combination is not allowed. While recording
// the window holds the keyboard (an X keyboard grab), so combinations the
// desktop has bound reach it too; every press is consumed. Recording stops
// when the window or the application loses the keyboard or the view hides.
class ClipboardHotKeyRecorderView final : public QWidget {
    Q_OBJECT
public:
    ClipboardHotKeyRecorderView(ClipboardHotKeyManager &manager, std::function<ClipboardHotKey()> readHotKey,
                                std::function<void(const ClipboardHotKey &)> writeHotKey, bool isEnabled,
                                QWidget *parent = nullptr);
    ~ClipboardHotKeyRecorderView() override;

    ClipboardHotKeyRecorder &recorder() const { return *m_recorder; }
    void setEnabledState(bool enabled);
    // Shows the hot key the store publishes now.
    void refresh();

    AppButton *resetButton() const { return m_reset; }
    ClipboardHotKeyRecorderButton *recorderButton() const { return m_button; }
    KitTextLabel *hintLabel() const { return m_hint; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void onRecordingChanged(bool recording);

    ClipboardHotKeyRecorder *m_recorder;
    AppButton *m_reset = nullptr;
    ClipboardHotKeyRecorderButton *m_button = nullptr;
    KitTextLabel *m_hint = nullptr;
    QList<QMetaObject::Connection> m_stopConnections;
};
