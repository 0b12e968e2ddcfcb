/*
 * Decides whether the camera may be used by trying the device nodes of the listed cameras. Listing
 * and probing are functions handed in at construction, so nothing is remembered between calls and
 * a changed permission shows at the next status(). A request for access gives the same answer,
 * only later.
 */
#include "camera/CameraAccess.h"

#include <QCameraDevice>
#include <QMediaDevices>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/Scheduler.h"

DeviceNodeCameraAccess::DeviceNodeCameraAccess(DeviceList devices, Probe probe)
    : m_devices(std::move(devices)), m_probe(std::move(probe))
{
}

CameraAuthorization DeviceNodeCameraAccess::status() const
{
    bool refused = false;
    const QStringList nodes = m_devices();
    for (const QString &node : nodes) {
        const int error = m_probe(node);
        if (error == 0)
            return CameraAuthorization::authorized;
        // Other errors are no refusal: EBUSY alone still gives authorized, EBUSY on one node and
        // EACCES on another gives denied.
        if (error == EACCES || error == EPERM)
            refused = true;
    }
    return refused ? CameraAuthorization::denied : CameraAuthorization::authorized;
}

void DeviceNodeCameraAccess::requestAccess(std::function<void(bool granted)> answer)
{
    // Nothing to ask: the answer is what the device nodes say.
    const bool granted = status() == CameraAuthorization::authorized;
    // The answer is fixed now but delivered on a later turn, so the callback never runs inside
    // this call.
    Scheduler::instance().nextTurn(nullptr, [answer = std::move(answer), granted] { answer(granted); });
}

DeviceNodeCameraAccess::DeviceList DeviceNodeCameraAccess::defaultDevices()
{
    return [] {
        QStringList nodes;
        for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
            const QString id = QString::fromUtf8(device.id());
            if (id.startsWith(QLatin1String("/dev/")))
                nodes << id;
        }
        return nodes;
    };
}

DeviceNodeCameraAccess::Probe DeviceNodeCameraAccess::defaultProbe()
{
    return [](const QString &path) {
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno;
        ::close(fd);
        return 0;
    };
}
