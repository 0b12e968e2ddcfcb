/*
 * Sends local files to a paired phone or computer over D-Bus, and falls back step by step when
 * that isn't possible. A send asks the daemon for device ids, picks one directly or through a
 * chooser, and issues one share call per file. Missing daemon, no usable id or a refused share
 * leads to the file manager, and failing that to the plain folder. The steps are chained through
 * reply callbacks, so a send returns before its outcome is known, and the finished signal names
 * the route that was taken in the end.
 */
#include "platform/linux/KdeConnectSendToDevice.h"

#include "platform/linux/DBusCalls.h"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMap>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <utility>

std::unique_ptr<SendToDevice> SendToDevice::create()
{
    return std::make_unique<KdeConnectSendToDevice>();
}

namespace {

// Drops web and other remote URLs, because the later steps need paths on this machine: the file
// manager call and the folder lookup work on local files only.
QList<QUrl> localFiles(const QList<QUrl> &urls)
{
    QList<QUrl> files;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

} // namespace

KdeConnectSendToDevice::KdeConnectSendToDevice(QObject *parent)
    : KdeConnectSendToDevice(QDBusConnection::sessionBus(), parent)
{
}

KdeConnectSendToDevice::KdeConnectSendToDevice(const QDBusConnection &bus, QObject *parent)
    : SendToDevice(parent), m_bus(bus)
{
}

void KdeConnectSendToDevice::send(const QList<QUrl> &urls)
{
    // Everything after this check relies on a list with at least one file: openFolder() takes the
    // first one, and shareWithDevice() reports from the reply to its last file.
    const QList<QUrl> files = localFiles(urls);
    if (files.isEmpty())
        return;
    // Without a connection the interface isn't asked for, and a null pointer then leads to the
    // same fallback as a daemon that isn't running.
    QDBusConnectionInterface *bus = m_bus.isConnected() ? m_bus.interface() : nullptr;
    if (!bus || !bus->isServiceRegistered(QString::fromLatin1(daemonService)).value()) {
        reveal(files);
        return;
    }
    QDBusMessage devices = QDBusMessage::createMethodCall(QString::fromLatin1(daemonService),
                                                          QString::fromLatin1(daemonPath),
                                                          QString::fromLatin1(daemonInterface), QStringLiteral("devices"));
    // Reachable and paired devices only.
    devices << true << true;
    DBusCalls::whenAnswered(m_bus, devices, this, [this, files](const QDBusMessage &reply) {
        QStringList ids;
        // An error reply leaves the list empty, so a refusal and an answer without devices both
        // end in reveal().
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            ids = reply.arguments().constFirst().toStringList();
        // An empty id would pass the character check in shareWithDevice(), which has nothing to
        // look at, and give a path with an empty element, "/devices//share", which D-Bus doesn't
        // allow.
        ids.removeAll(QString());
        if (ids.isEmpty()) {
            reveal(files);
            return;
        }
        if (ids.size() == 1)
            shareWithDevice(ids.constFirst(), files);
        else
            chooseDevice(ids, files);
    });
}

void KdeConnectSendToDevice::chooseDevice(const QStringList &ids, const QList<QUrl> &files)
{
    QDBusMessage names = QDBusMessage::createMethodCall(QString::fromLatin1(daemonService),
                                                        QString::fromLatin1(daemonPath),
                                                        QString::fromLatin1(daemonInterface), QStringLiteral("deviceNames"));
    // The same two filters as in send(), so that the names cover the devices whose ids were
    // listed.
    names << true << true;
    DBusCalls::whenAnswered(m_bus, names, this, [this, ids, files](const QDBusMessage &reply) {
        // id → name; a daemon without names offers the ids.
        QMap<QString, QString> known;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QDBusArgument map = reply.arguments().constFirst().value<QDBusArgument>();
            // Any other reply type leaves the map empty, and the devices are then offered by id.
            if (map.currentType() == QDBusArgument::MapType) {
                map.beginMap();
                while (!map.atEnd()) {
                    // a{ss} from the daemon; a{sv} is read as well.
                    QString id;
                    // QDBusArgument is a cursor: key and value must be read in this order between
                    // the entry's begin and end, or the next entry is misread.
                    map.beginMapEntry();
                    map >> id;
                    const QVariant name = map.asVariant();
                    map.endMapEntry();
                    known.insert(id, DBusCalls::unwrapped(name).toString());
                }
                map.endMap();
            }
        }
        QList<Device> devices;
        // The ids decide what is offered and in which order; a name without a listed id is
        // ignored, and a blank name gives way to the id.
        for (const QString &id : ids) {
            const QString name = known.value(id).trimmed();
            devices.append({id, name.isEmpty() ? id : name});
        }
        // The choice may come long after this object has gone, as neither the menu nor a custom
        // chooser is owned by it; the guarded pointer turns such a late answer into nothing.
        QPointer<KdeConnectSendToDevice> self(this);
        auto answer = [self, files](std::optional<QString> chosen) {
            if (self && chosen)
                self->shareWithDevice(*chosen, files);
        };
        if (m_chooseDevice)
            m_chooseDevice(devices, std::move(answer));
        else
            chooseFromMenu(devices, std::move(answer));
    });
}

void KdeConnectSendToDevice::chooseFromMenu(const QList<Device> &devices,
                                            std::function<void(std::optional<QString>)> answer)
{
    // The menu has no parent, so it lives until the deleteLater() below, which runs after it
    // hides.
    auto *menu = new QMenu;
    menu->setTitle(SendToDevice::title());
    // Shared, because each connection holds its own copy of the closure; a plain captured flag
    // would let every copy answer once.
    auto answered = std::make_shared<bool>(false);
    auto respond = [answered, answer](std::optional<QString> chosen) {
        // exchange() returns the old value, so the first caller gets false and goes on, while
        // later ones get true and stop.
        if (std::exchange(*answered, true))
            return;
        answer(std::move(chosen));
    };
    for (const Device &device : devices) {
        QAction *action = menu->addAction(device.name);
        const QString id = device.id;
        QObject::connect(action, &QAction::triggered, menu, [respond, id] { respond(id); });
    }
    // Closing the menu without a choice sends nothing (after a triggered
    // action, which Qt delivers once the menu has hidden, nothing more).
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, respond] {
        // The hide signal comes before the action's own, so the empty answer is queued behind it.
        // Called directly, it would use up the single answer and the user's choice would be lost.
        QMetaObject::invokeMethod(
            menu,
            [menu, respond] {
                respond(std::nullopt);
                menu->deleteLater();
            },
            Qt::QueuedConnection);
    });
    menu->popup(QCursor::pos());
}

void KdeConnectSendToDevice::shareWithDevice(const QString &deviceId, const QList<QUrl> &files)
{
    // The device id comes from the daemon; an object path takes only
    // [A-Za-z0-9_] in its elements.
    for (const QChar c : deviceId) {
        // isLetterOrNumber() accepts all of Unicode, so the bound of 128 narrows it to ASCII: "é"
        // (233) is refused, as is the hyphen in "ab-cd", and the files are revealed instead.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_')) {
            reveal(files);
            return;
        }
    }
    const QString path = QString::fromLatin1(daemonPath) + QStringLiteral("/devices/") + deviceId + QStringLiteral("/share");
    struct Progress {
        qsizetype remaining = 0;
        bool failed = false;
    };
    // The reply callbacks outlive this call and share one counter, which the last of them
    // releases.
    auto progress = std::make_shared<Progress>();
    progress->remaining = files.size();
    for (const QUrl &file : files) {
        QDBusMessage share = QDBusMessage::createMethodCall(QString::fromLatin1(daemonService), path,
                                                            QString::fromLatin1(shareInterface), QStringLiteral("shareUrl"));
        share << file.toString(QUrl::FullyEncoded);
        DBusCalls::whenAnswered(m_bus, share, this, [this, files, progress](const QDBusMessage &reply) {
            if (reply.type() != QDBusMessage::ReplyMessage)
                progress->failed = true;
            // Only the last reply reports. With three files and the second refused, the count goes
            // 3, 2, 1, 0 and the failure noted on the way makes reveal() show all three, including
            // those already sent.
            if (--progress->remaining > 0)
                return;
            if (progress->failed)
                reveal(files);
            else
                emit finished(Route::device);
        });
    }
}

void KdeConnectSendToDevice::reveal(const QList<QUrl> &files)
{
    QDBusConnectionInterface *bus = m_bus.isConnected() ? m_bus.interface() : nullptr;
    const QString service = QString::fromLatin1(fileManagerService);
    // A file manager that isn't running still counts if the bus can start it, as the call below
    // will do so.
    if (!bus
        || (!bus->isServiceRegistered(service).value() && !bus->activatableServiceNames().value().contains(service))) {
        openFolder(files);
        return;
    }
    QStringList uris;
    for (const QUrl &file : files)
        uris.append(file.toString(QUrl::FullyEncoded));
    QDBusMessage show = QDBusMessage::createMethodCall(service, QString::fromLatin1(fileManagerPath),
                                                       QString::fromLatin1(fileManagerInterface), QStringLiteral("ShowItems"));
    show << uris << QString();
    DBusCalls::whenAnswered(m_bus, show, this, [this, files](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ReplyMessage)
            emit finished(Route::fileManager);
        else
            openFolder(files);
    });
}

void KdeConnectSendToDevice::openFolder(const QList<QUrl> &files)
{
    // Only the first file's folder opens, even when the files lie in several: /home/u/a.txt opens
    // /home/u.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(files.constFirst().toLocalFile()).absolutePath()));
    emit finished(Route::folder);
}
