#pragma once

#include <QDBusConnection>

#include "platform/SendToDevice.h"

// Sends files through KDE Connect (its daemon on the session bus) to the
// first paired device that is reachable now, one share request per file.
// Without the daemon, without such a device, or when the daemon refuses,
// the files are shown in the file manager (org.freedesktop.FileManager1
// ShowItems); when no file manager answers either, their folder is opened.
//
// The daemon is only used when it is already running: asking the bus for
// it never starts it.
class KdeConnectSendToDevice final : public SendToDevice {
    Q_OBJECT
public:
    explicit KdeConnectSendToDevice(QObject *parent = nullptr);
    KdeConnectSendToDevice(const QDBusConnection &bus, QObject *parent = nullptr);

    void send(const QList<QUrl> &files) override;

    static constexpr const char *daemonService = "org.kde.kdeconnect";
    static constexpr const char *daemonPath = "/modules/kdeconnect";
    static constexpr const char *daemonInterface = "org.kde.kdeconnect.daemon";
    static constexpr const char *shareInterface = "org.kde.kdeconnect.device.share";
    static constexpr const char *fileManagerService = "org.freedesktop.FileManager1";
    static constexpr const char *fileManagerPath = "/org/freedesktop/FileManager1";
    static constexpr const char *fileManagerInterface = "org.freedesktop.FileManager1";

private:
    void shareWithDevice(const QString &deviceId, const QList<QUrl> &files);
    void reveal(const QList<QUrl> &files);
    void openFolder(const QList<QUrl> &files);

    QDBusConnection m_bus;
};
