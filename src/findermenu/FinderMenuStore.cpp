#include "findermenu/FinderMenuStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "foundation/UserDefaults.h"

namespace {
constexpr qsizetype maxTrackedRequestIDs = 64;

// A path with every symbolic link resolved; nothing when it does not exist.
std::optional<QString> resolvedDirectory(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute())
        return std::nullopt;
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isDir())
        return std::nullopt;
    return canonical;
}

bool isInside(const QString &path, const QString &folder)
{
    if (path == folder)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}
} // namespace

FinderMenuStore &FinderMenuStore::shared()
{
    static FinderMenuStore *store = new FinderMenuStore(UserDefaults::standard());
    return *store;
}

FinderMenuStore::FinderMenuStore(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
{
    if (const std::optional<QByteArray> data = defaults.dataValue(QStringLiteral("settings.finderMenu.preferences.v1"))) {
        const QJsonObject preferences = QJsonDocument::fromJson(*data).object();
        const QJsonValue enabled = preferences.value("isEnabled");
        if (enabled.isBool())
            m_isEnabled = enabled.toBool();
    }
    if (const std::optional<QByteArray> data =
            defaults.dataValue(QStringLiteral("settings.finderMenu.authorizedFolders.v1"))) {
        QStringList paths;
        bool readable = true;
        const QJsonArray folders = QJsonDocument::fromJson(*data).array();
        for (const QJsonValue &folder : folders) {
            const QJsonObject o = folder.toObject();
            if (!o.value("id").isString() || !o.value("path").isString() || !o.value("bookmarkData").isString()) {
                readable = false;
                break;
            }
            paths.append(o.value("path").toString());
        }
        if (readable)
            m_authorizedFolderPaths = paths;
    }
}

void FinderMenuStore::start()
{
    if (m_isObserving)
        return;
    m_isObserving = true;
    emit observingChanged(true);
}

void FinderMenuStore::stop()
{
    if (!m_isObserving)
        return;
    m_isObserving = false;
    emit observingChanged(false);
}

void FinderMenuStore::markExtensionAliveFromIPC()
{
    if (m_isExtensionEnabledInSystem)
        return;
    m_isExtensionEnabledInSystem = true;
    emit extensionAliveChanged(true);
}

bool FinderMenuStore::markRequestHandledIfNew(const QString &requestID)
{
    if (requestID.isEmpty())
        return true;
    if (m_handledRequestIDs.contains(requestID))
        return false;
    m_handledRequestIDs.append(requestID);
    while (m_handledRequestIDs.size() > maxTrackedRequestIDs)
        m_handledRequestIDs.removeFirst();
    return true;
}

std::optional<QString> FinderMenuStore::authorizedTargetDirectory(const FinderMenuActionRequest &request) const
{
    const std::optional<QString> target = request.resolveTargetDirectory(
        [](const QString &path) { return QFileInfo(path).isDir(); }, [](const QString &) { return false; });
    if (!target)
        return std::nullopt;
    const std::optional<QString> resolved = resolvedDirectory(*target);
    if (!resolved)
        return std::nullopt;
    for (const QString &folder : m_authorizedFolderPaths) {
        const std::optional<QString> authorized = resolvedDirectory(folder);
        if (authorized && isInside(*resolved, *authorized))
            return resolved;
    }
    return std::nullopt;
}

void FinderMenuStore::handleIncomingActionRequest(const FinderMenuActionRequest &request)
{
    if (!m_isEnabled || !markRequestHandledIfNew(request.requestID))
        return;
    if (request.kind == FinderMenuActionRequest::Kind::newFile
        && (!request.descriptorID || !canonicalFinderDescriptorID(*request.descriptorID)))
        return;
    const std::optional<QString> directory = authorizedTargetDirectory(request);
    if (!directory)
        return;
    emit actionAccepted(request, *directory);
}
