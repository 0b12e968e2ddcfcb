/*
 * Keeps the user's quick apps in memory, stores them as JSON in the user defaults and starts them
 * on request. The constructor loads the list; a successful change calls save() before itemsChanged
 * is emitted. Stored bytes that cannot be decoded are copied aside, and until such a copy exists
 * save() refuses to write. Two caches keyed by application path, one for icons and one for paths
 * found to exist, fill as entries are used and are emptied on removal. Launching works from an
 * item alone and reports failures to the diagnostics.
 */
#include "launcher/quickapps/QuickAppsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <syslog.h>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/diagnostics/DamagedStoredValue.h"
#include "foundation/AppIdentity.h"
#include "foundation/JsonRecord.h"
#include "foundation/SafeDataFile.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/images/ThreadSafeImageCache.h"
#include "platform/ApplicationOpener.h"
#include "platform/DesktopEntry.h"
#include "platform/DesktopEntryIndex.h"

namespace {
// Cuts at the last dot, but not at a leading one: "org.gnome.Maps.desktop" gives "org.gnome.Maps",
// while ".hidden" stays whole because its dot is at index 0.
QString fileNameWithoutExtension(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    return name;
}

// The desktop-file ID of an entry path: the path below the applications
// folder holding it, "/" → "-"; else the file name.
QString desktopFileId(const QString &path)
{
    for (const QString &folder : DesktopEntryIndex::applicationFolders()) {
        // The added slash keeps a sibling such as "applications-old" from matching "applications".
        // Below the folder, "kde/foo.desktop" becomes "kde/foo" and then "kde-foo".
        const QString prefix = QDir::cleanPath(folder) + u'/';
        if (path.startsWith(prefix)) {
            QString relative = path.mid(prefix.size());
            if (relative.endsWith(QLatin1String(".desktop")))
                relative.chop(8);
            return relative.replace(u'/', u'-');
        }
    }
    return fileNameWithoutExtension(path);
}

void recordLaunchFailure(AppDiagnosticStore *diagnostics, const QString &name, const QString &detail)
{
    AppDiagnosticStore &store = diagnostics ? *diagnostics : AppDiagnosticStore::shared();
    store.record(QString::fromUtf8("快捷应用"), QString::fromUtf8("启动“") + name + QString::fromUtf8("”失败"),
                 detail, Scheduler::instance().wallClock());
    const QByteArray line = ("QuickApps: failed to launch " + name + ": " + detail).toUtf8();
    // The message is an argument, not the format, because an app name may contain percent signs
    // that syslog would interpret.
    syslog(LOG_WARNING, "%s", line.constData());
}

// The highest pixel ratio among the current screens, but at least 2: ratios 1 and 1.5 give 2,
// while 1 and 3 give 3. Without a QGuiApplication no screen is asked and the result is 2.
double iconPixelRatio()
{
    double ratio = 1;
    if (qGuiApp)
        for (const QScreen *screen : QGuiApplication::screens())
            ratio = std::max(ratio, screen->devicePixelRatio());
    return std::max(ratio, 2.0);
}
} // namespace

namespace QuickAppsCoding {
QByteArray encode(const QList<QuickAppItem> &items)
{
    QJsonArray array;
    for (const QuickAppItem &item : items) {
        QJsonObject object;
        object.insert(QStringLiteral("id"), item.id.toString(QUuid::WithoutBraces).toUpper());
        object.insert(QStringLiteral("name"), item.name);
        if (item.bundleIdentifier)
            object.insert(QStringLiteral("bundleIdentifier"), *item.bundleIdentifier);
        object.insert(QStringLiteral("applicationPath"), item.applicationPath);
        object.insert(QStringLiteral("order"), item.order);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// All or nothing: one bad entry rejects the whole list, so load() sets the original bytes aside
// instead of going on with a partial list that the next save would write over them.
std::optional<QList<QuickAppItem>> decode(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<QuickAppItem> items;
    for (const QJsonValue &value : document.array()) {
        const std::optional<QJsonObject> object =
            JsonRecord::object(value, {{"id", QJsonValue::String}, {"name", QJsonValue::String},
                                       {"applicationPath", QJsonValue::String}, {"order", QJsonValue::Double}});
        if (!object)
            return std::nullopt;
        const double orderValue = object->value(QStringLiteral("order")).toDouble();
        // JSON numbers arrive as doubles. Fractions such as 1.5 are refused, and the bound of 1e9
        // keeps the cast to int below within range.
        if (orderValue != std::floor(orderValue) || std::abs(orderValue) > 1e9)
            return std::nullopt;
        const std::optional<QUuid> id = JsonRecord::uuid(object->value(QStringLiteral("id")));
        if (!id)
            return std::nullopt;
        const QJsonValue bundle = object->value(QStringLiteral("bundleIdentifier"));
        QuickAppItem item;
        item.id = *id;
        item.name = object->value(QStringLiteral("name")).toString();
        item.applicationPath = object->value(QStringLiteral("applicationPath")).toString();
        item.order = int(orderValue);
        // A missing key and an explicit null both leave the identifier unset; another type, such
        // as a number, fails the whole decode.
        if (bundle.isString())
            item.bundleIdentifier = bundle.toString();
        else if (!bundle.isUndefined() && !bundle.isNull())
            return std::nullopt;
        items << item;
    }
    return items;
}
} // namespace QuickAppsCoding

QuickAppsStore::QuickAppsStore(UserDefaults &defaults, AppDiagnosticStore *diagnostics, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_diagnostics(diagnostics)
{
    load();
}

void QuickAppsStore::load()
{
    const std::optional<QByteArray> data = m_defaults.dataValue(QString::fromLatin1(storageKey));
    if (!data) {
        // A value exists under the key but not as bytes. It is turned into JSON text so that it
        // can be kept aside in the same way as undecodable bytes.
        if (m_defaults.contains(QString::fromLatin1(storageKey)))
            keepUnreadableAside(QJsonDocument::fromVariant(m_defaults.object(QString::fromLatin1(storageKey))).toJson());
        return;
    }
    std::optional<QList<QuickAppItem>> decoded = QuickAppsCoding::decode(*data);
    if (!decoded) {
        keepUnreadableAside(*data);
        return;
    }
    // The sort is stable, so entries with equal `order` keep their stored sequence.
    std::stable_sort(decoded->begin(), decoded->end(),
                     [](const QuickAppItem &a, const QuickAppItem &b) { return a.order < b.order; });
    m_items = *decoded;
    // The cut comes after sorting, so the entries with the lowest `order` stay: of 20 entries the
    // last 2 go. The shortened list is renumbered and written back at once.
    if (m_items.size() > maxCount) {
        m_items = m_items.mid(0, maxCount);
        reorderAndSave();
    }
}

void QuickAppsStore::keepUnreadableAside(const QByteArray &bytes)
{
    // The list starts empty; the user learns why and where the old one is.
    m_damagedCopy = DamagedStoredValue::keepAside(m_diagnostics ? *m_diagnostics : AppDiagnosticStore::shared(),
                                                  QString::fromUtf8("快捷应用"), QStringLiteral("quickApps"), bytes,
                                                  QString::fromUtf8("已存的快捷应用"), QString::fromUtf8("列表从空开始"));
    // An empty path means no copy was made. The bytes then stay in memory, which blocks save()
    // until a later copy succeeds.
    if (m_damagedCopy.isEmpty())
        m_unreadable = bytes;
}

// Tries the copy again before a save. Success releases the bytes and so lifts the block; failure
// leaves them for the next attempt.
void QuickAppsStore::keepDamagedAside()
{
    if (!m_unreadable)
        return;
    m_damagedCopy = SafeDataFile::keepCopyAside(AppIdentity::dataDirectory(), QStringLiteral("quickApps"), *m_unreadable);
    if (!m_damagedCopy.isEmpty())
        m_unreadable.reset();
}

void QuickAppsStore::save()
{
    keepDamagedAside();
    if (m_unreadable) {
        // The unreadable data could not be kept aside: never overwrite it,
        // and say so (once a run) instead of dropping the change silently.
        if (!m_toldNotSaved) {
            m_toldNotSaved = true;
            AppDiagnosticStore &store = m_diagnostics ? *m_diagnostics : AppDiagnosticStore::shared();
            store.record(QString::fromUtf8("快捷应用"), QString::fromUtf8("快捷应用未保存"),
                         QString::fromUtf8("已存的快捷应用无法读取，也未能另存一份副本；为免丢失，原数据保持不变。"),
                         Scheduler::instance().wallClock());
        }
        return;
    }
    m_defaults.setData(QString::fromLatin1(storageKey), QuickAppsCoding::encode(m_items));
}

// Makes each `order` equal the list position before saving. Code that moves entries must come
// through here, since load() sorts by `order` and would otherwise bring back the old arrangement.
void QuickAppsStore::reorderAndSave()
{
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i].order = i;
    save();
}

bool QuickAppsStore::addApp(const QString &applicationPath, int capacity)
{
    // Keeps the limit within 1 to 18: a capacity of 0 allows one entry, 12 allows 12 and 40 allows
    // 18.
    const int limit = std::min(maxCount, std::max(1, capacity));
    if (m_items.size() >= limit)
        return false;
    for (const QuickAppItem &item : std::as_const(m_items))
        if (item.applicationPath == applicationPath)
            return false;
    QuickAppItem item;
    item.id = QUuid::createUuid();
    item.applicationPath = applicationPath;
    item.order = int(m_items.size());
    const std::optional<DesktopEntry> entry = DesktopEntryIndex::readEntry(applicationPath);
    // The file name stands in when the entry cannot be read or its name is blank.
    item.name = entry && !entry->name.trimmed().isEmpty() ? entry->name : fileNameWithoutExtension(applicationPath);
    if (entry)
        item.bundleIdentifier = desktopFileId(applicationPath);
    m_items << item;
    if (QFileInfo::exists(applicationPath))
        m_availabilityCache.insert(applicationPath, true);
    save();
    emit itemsChanged();
    return true;
}

void QuickAppsStore::removeApp(const QUuid &id)
{
    m_items.removeIf([&](const QuickAppItem &item) { return item.id == id; });
    reorderAndSave();
    // Both caches are emptied whole, so icons and existence are looked up afresh for the entries
    // that stay.
    m_iconCache.clear();
    m_availabilityCache.clear();
    emit itemsChanged();
}

// Exchanges two entries instead of shifting those between: with A, B, C, moving A to index 2 gives
// C, B, A. An unknown id, the entry's own index or one outside the list changes nothing and emits
// nothing.
void QuickAppsStore::swapApp(const QUuid &id, int index)
{
    const auto found = std::find_if(m_items.begin(), m_items.end(), [&](const QuickAppItem &i) { return i.id == id; });
    if (found == m_items.end())
        return;
    const int from = int(found - m_items.begin());
    if (from == index || index < 0 || index >= m_items.size())
        return;
    m_items.swapItemsAt(from, index);
    reorderAndSave();
    emit itemsChanged();
}

void QuickAppsStore::clearAll()
{
    m_items.clear();
    m_iconCache.clear();
    m_availabilityCache.clear();
    save();
    emit itemsChanged();
}

// A path once found is answered from the cache, without touching the disk, until removeApp() or
// clearAll() empties it.
bool QuickAppsStore::isAppAvailable(const QuickAppItem &item)
{
    if (m_availabilityCache.contains(item.applicationPath))
        return true;
    if (!QFileInfo::exists(item.applicationPath))
        return false; // looked at again next time: it may be reinstalled
    m_availabilityCache.insert(item.applicationPath, true);
    return true;
}

QImage QuickAppsStore::icon(const QuickAppItem &item)
{
    const auto cached = m_iconCache.constFind(item.applicationPath);
    if (cached != m_iconCache.constEnd())
        return *cached;
    const std::optional<DesktopEntry> entry = DesktopEntryIndex::readEntry(item.applicationPath);
    const QImage image = ThreadSafeImageCache::shared().applicationIcon(
        item.applicationPath, entry ? entry->icon : QString(), QSize(64, 64), iconPixelRatio());
    // The image is cached only when the entry could be read; otherwise the file is tried again at
    // the next call.
    if (entry)
        m_iconCache.insert(item.applicationPath, image);
    return image;
}

namespace ApplicationLauncher {
bool launch(ApplicationOpener &opener, const QuickAppItem &item, AppDiagnosticStore *diagnostics)
{
    if (!QFileInfo::exists(item.applicationPath))
        return false;
    std::optional<DesktopEntry> entry = DesktopEntryIndex::readEntry(item.applicationPath);
    if (!entry) {
        recordLaunchFailure(diagnostics, item.name, QStringLiteral("the desktop entry cannot be read"));
        return false;
    }
    if (entry->id.isEmpty() && item.bundleIdentifier)
        entry->id = *item.bundleIdentifier;
    // A D-Bus activatable entry can be started without a program of its own, so this check applies
    // to the others only.
    if (!entry->dbusActivatable && DesktopEntryIndex::entryProgram(*entry).isEmpty()) {
        recordLaunchFailure(diagnostics, item.name, QStringLiteral("program not found: ") + entry->exec);
        return false;
    }
    // The callback may run after this function has returned, when `item` or the diagnostics may be
    // gone, so it holds copies of the strings and a guarded pointer.
    QPointer<AppDiagnosticStore> store(diagnostics);
    const bool explicitStore = diagnostics != nullptr;
    const QString name = item.name;
    const QString exec = entry->exec;
    opener.open(*entry, [store, explicitStore, name, exec](ApplicationOpener::Result r) {
        if (ApplicationOpener::succeeded(r))
            return;
        // A store that was passed in and has since been destroyed reads as null, just like one
        // never passed in. The flag tells them apart; without it the failure would land in the
        // shared store.
        if (explicitStore && !store)
            return;
        const QString detail = r == ApplicationOpener::Result::missingProgram
                                   ? QStringLiteral("program not found: ") + exec
                                   : r == ApplicationOpener::Result::invalidCommand
                                   ? QStringLiteral("unreadable Exec line: ") + exec
                                   : QStringLiteral("could not start: ") + exec;
        recordLaunchFailure(store.data(), name, detail);
    });
    return true;
}
} // namespace ApplicationLauncher
