#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Whether this user may use the camera.
enum class CameraAuthorization { notDetermined, restricted, denied, authorized, unknown };

class CameraAccess {
public:
    virtual ~CameraAccess() = default;
    virtual CameraAuthorization status() const = 0;
    // Asks the user; `answer` runs later on the main thread.
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;
};

// Linux has no camera permission prompt: access is granted when a listed
// camera's device node opens, denied when opening it fails for want of
// permission (EACCES, EPERM). No camera listed counts as granted: the
// capture session then reports that there is none.
class DeviceNodeCameraAccess final : public CameraAccess {
public:
    // The device nodes of the listed cameras.
    using DeviceList = std::function<QStringList()>;
    // Opens a node and closes it again: 0, or the errno of the failure.
    using Probe = std::function<int(const QString &path)>;

    DeviceNodeCameraAccess(DeviceList devices = defaultDevices(), Probe probe = defaultProbe());

    CameraAuthorization status() const override;
    void requestAccess(std::function<void(bool granted)> answer) override;

    static DeviceList defaultDevices();
    static Probe defaultProbe();

private:
    DeviceList m_devices;
    Probe m_probe;
};
