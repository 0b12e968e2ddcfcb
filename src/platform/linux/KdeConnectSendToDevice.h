#pragma once

#include <QDBusConnection>

#include <functional>
#include <optional>

#include "platform/SendToDevice.h"

// Sends files through KDE Connect (its daemon on the session bus) to a
// paired device that is reachable now, one share request per file. With one
// such device the files go straight to it; with several the user picks one
// from a menu of their names (`deviceNames`, else their ids), and closing
// the menu sends nothing.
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

    struct Device {
        QString id;
        QString name;
        friend bool operator==(const Device &, const Device &) = default;
    };
    // Asks the user for one of `devices` and answers with its id, or with
    // nothing when the choice is given up; answering later is fine.
    using DeviceChooser = std::function<void(const QList<Device> &devices, std::function<void(std::optional<QString>)>)>;
    // Unset: a menu of the device names at the pointer.
    void setDeviceChooser(DeviceChooser chooser) { m_chooseDevice = std::move(chooser); }
    static void chooseFromMenu(const QList<Device> &devices, std::function<void(std::optional<QString>)> answer);

    static constexpr const char *daemonService = "org.kde.kdeconnect";
    static constexpr const char *daemonPath = "/modules/kdeconnect";
    static constexpr const char *daemonInterface = "org.kde.kdeconnect.daemon";
    static constexpr const char *shareInterface = "org.kde.kdeconnect.device.share";
    static constexpr const char *fileManagerService = "org.freedesktop.FileManager1";
    static constexpr const char *fileManagerPath = "/org/freedesktop/FileManager1";
    static constexpr const char *fileManagerInterface = "org.freedesktop.FileManager1";

private:
    void chooseDevice(const QStringList &ids, const QList<QUrl> &files);
    void shareWithDevice(const QString &deviceId, const QList<QUrl> &files);
    void reveal(const QList<QUrl> &files);
    void openFolder(const QList<QUrl> &files);

    QDBusConnection m_bus;
    DeviceChooser m_chooseDevice;
};
