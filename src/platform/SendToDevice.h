#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

// Sends files on to one of the user's nearby devices: the second target of
// the island's file-drop chooser. Where no device can take them, the files
// are shown in the file manager so the user can send them on from there.
class SendToDevice : public QObject {
    Q_OBJECT
public:
    // Where the files went.
    enum class Route {
        device,      // shared with a paired, reachable device
        fileManager, // revealed, selected, in the file manager
        folder,      // their folder opened (no file manager answered)
    };
    Q_ENUM(Route)

    using QObject::QObject;
    ~SendToDevice() override = default;

    // The target's name in the chooser.
    static QString title() { return QStringLiteral("发送到设备"); }

    // Starts sending; returns at once. Only local files are sent.
    virtual void send(const QList<QUrl> &files) = 0;

    // The platform's sender (KDE Connect, else the file manager).
    static std::unique_ptr<SendToDevice> create();

signals:
    void finished(SendToDevice::Route route);
};
