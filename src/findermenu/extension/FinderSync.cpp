/*
 * Builds the context menu from the current preferences and turns a chosen item into a request for
 * the application or into clipboard text. menu() records the kind, the paths and the descriptor
 * lookups of the menu it builds, and the handlers fall back on that record when the context or
 * item they receive is incomplete. New preferences arrive through handleConfigDidChange(), which
 * replaces the old ones whole. Ports may be null; the step that needs a missing one is skipped.
 */
#include "findermenu/extension/FinderSync.h"

#include <QDir>
#include <QUuid>

#include "findermenu/extension/FinderDirectoryPaths.h"
#include "findermenu/model/FinderMenuIPC.h"
#include "findermenu/model/FinderMenuIconNames.h"

namespace {

FinderContext standardised(const FinderContext &context)
{
    // Empty paths must go before cleaning, so that an empty target counts as absent and lets the
    // remembered one step in later.
    FinderContext clean;
    if (context.targetedPath && !context.targetedPath->isEmpty())
        clean.targetedPath = QDir::cleanPath(*context.targetedPath);
    for (const QString &path : context.selectedPaths) {
        if (!path.isEmpty())
            clean.selectedPaths.append(QDir::cleanPath(path));
    }
    return clean;
}

} // namespace

FinderSync::FinderSync(FinderSyncPorts ports) : m_ports(ports)
{
    // An upper-case UUID without braces; handlers call this once for each request they build.
    makeRequestID = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };

    std::optional<FinderMenuPreferences> cached;
    if (m_ports.cache) {
        if (const std::optional<QByteArray> data = m_ports.cache->read()) {
            cached = FinderMenuPreferences::fromJson(*data);
            // The bytes were read but are not preferences; the cache moves them away and the start
            // continues as if there had been none.
            if (!cached)
                m_ports.cache->setAside();
        }
    }
    if (cached) {
        m_preferences = *cached;
    } else {
        m_preferences = FinderMenuPreferences();
        // Default preferences alone do not decide this: the menu is switched off explicitly until
        // handleConfigDidChange() brings real ones.
        m_preferences.isEnabled = false;
    }
    updateMonitoredDirectories();

    if (m_ports.bus) {
        // Posted once the preferences and folders are settled, so the object is in a consistent
        // state before anything answers.
        m_ports.bus->post(FinderMenuIPC::extensionAlive, QString());
        m_ports.bus->post(FinderMenuIPC::configSyncRequest, QString());
    }
}

void FinderSync::updateMonitoredDirectories()
{
    // Cleared before the test, so switching the menu off also empties the list.
    m_monitoredDirectories.clear();
    if (!m_preferences.isEnabled)
        return;
    for (const QString &path : m_preferences.authorizedFolderPaths) {
        // Compared after cleaning, so "/work" and "/work/" give one entry.
        if (!path.isEmpty() && !m_monitoredDirectories.contains(QDir::cleanPath(path)))
            m_monitoredDirectories.append(QDir::cleanPath(path));
    }
}

void FinderSync::handleConfigDidChange(const QString &payload)
{
    // Both decoding steps come before the first assignment; a bad payload leaves preferences,
    // cache and folders as they were.
    const std::optional<QByteArray> bytes = FinderMenuIPC::decodePayloadBytes(payload);
    if (!bytes)
        return;
    const std::optional<FinderMenuPreferences> preferences = FinderMenuPreferences::fromJson(*bytes);
    if (!preferences)
        return;
    m_preferences = *preferences;
    // The new preferences already apply in memory, so a failed write does not hold them back.
    if (m_ports.cache)
        m_ports.cache->write(m_preferences.toJson());
    updateMonitoredDirectories();
    if (m_ports.bus)
        m_ports.bus->post(FinderMenuIPC::extensionAlive, QString());
}

void FinderSync::handlePing()
{
    if (m_ports.bus)
        m_ports.bus->post(FinderMenuIPC::extensionAlive, QString());
}

FinderSyncMenu FinderSync::menu(FinderMenuKind kind, const FinderContext &now)
{
    FinderSyncMenu menu;
    if (!m_preferences.isEnabled || m_preferences.authorizedFolderPaths.isEmpty())
        return menu;

    const FinderContext context = standardised(now);
    // One candidate inside an authorised folder is enough, be it the target or a single selected
    // item.
    QStringList candidates;
    if (context.targetedPath)
        candidates.append(*context.targetedPath);
    candidates.append(context.selectedPaths);
    if (!FinderDirectoryPaths::isAnyPath(candidates, m_preferences.authorizedFolderPaths))
        return menu;

    // Recorded only for a menu that passed the checks above; an empty result leaves the record of
    // the previous menu in place.
    m_lastMenuKind = kind;
    m_lastMenuTargetedPath = context.targetedPath;
    // A background menu remembers no selection, so a later copy or request cannot pick up items
    // that were not its subject.
    m_lastMenuSelectedPaths = kind == FinderMenuKind::container ? QStringList() : context.selectedPaths;
    m_menuTagToDescriptorID.clear();
    m_menuTitleToDescriptorID.clear();

    const QList<FinderFileTypeDescriptor> descriptors = m_preferences.enabledDescriptorsInOrder();
    // With no enabled descriptor the parent item is left out, rather than shown with an empty
    // submenu.
    if (m_preferences.isNewFileEnabled && !descriptors.isEmpty()) {
        FinderSyncMenuItem newFile;
        newFile.title = QStringLiteral("新建文件");
        newFile.iconName = FinderMenuIconNames::newFile();
        for (qsizetype i = 0; i < descriptors.size(); ++i) {
            const FinderFileTypeDescriptor &descriptor = descriptors.at(i);
            FinderSyncMenuItem item;
            item.title = descriptor.menuTitle();
            item.iconName = FinderMenuIconNames::forDescriptor(descriptor);
            item.action = FinderSyncMenuItem::Action::createNewFile;
            // Tags start at 1 because 0 is the default of an item without one: the first
            // descriptor gets 1, and resolveDescriptorID() looks up only tags above 0.
            item.tag = int(i) + 1;
            item.representedObject = descriptor.id();
            m_menuTagToDescriptorID.insert(item.tag, item.representedObject);
            // Two descriptors with the same title share one key here, and the later one replaces
            // the earlier; their tags and represented objects still tell them apart.
            m_menuTitleToDescriptorID.insert(item.title, item.representedObject);
            newFile.submenu.append(item);
        }
        menu.items.append(newFile);
    }
    const auto appendAction = [&menu](const QString &title, const QString &iconName,
                                      FinderSyncMenuItem::Action action) {
        FinderSyncMenuItem item;
        item.title = title;
        item.iconName = iconName;
        item.action = action;
        menu.items.append(item);
    };
    if (m_preferences.isOpenTerminalEnabled)
        appendAction(QStringLiteral("在终端中打开"), FinderMenuIconNames::terminal(),
                     FinderSyncMenuItem::Action::openInTerminal);
    if (m_preferences.isCopyPathEnabled)
        appendAction(QStringLiteral("复制当前路径"), FinderMenuIconNames::copyPath(),
                     FinderSyncMenuItem::Action::copyCurrentPath);
    return menu;
}

// Goes from the most exact clue to the least: the item's own identifier, then its tag, then its
// title. This way an item that comes back with only some of its fields can still be matched.
std::optional<QString> FinderSync::resolveDescriptorID(const FinderSyncMenuItem &item) const
{
    if (!item.representedObject.isEmpty())
        return item.representedObject;
    if (item.tag > 0) {
        const auto tagged = m_menuTagToDescriptorID.constFind(item.tag);
        if (tagged != m_menuTagToDescriptorID.constEnd())
            return *tagged;
    }
    const auto titled = m_menuTitleToDescriptorID.constFind(item.title);
    if (titled != m_menuTitleToDescriptorID.constEnd())
        return *titled;
    // Reached when the last menu does not know the title, for instance before any menu was built;
    // the first enabled descriptor with that title is taken.
    for (const FinderFileTypeDescriptor &descriptor : m_preferences.enabledDescriptorsInOrder()) {
        if (descriptor.menuTitle() == item.title)
            return descriptor.id();
    }
    return std::nullopt;
}

FinderContext FinderSync::captureFinderContext(const FinderContext &now,
                                               std::optional<FinderMenuKind> menuKind) const
{
    FinderContext context = standardised(now);
    if (!context.targetedPath)
        context.targetedPath = m_lastMenuTargetedPath;
    // The given kind wins, then that of the last menu, then items. For a container even a freshly
    // reported selection is dropped; for the other kinds an empty one is filled from the last
    // menu.
    if (menuKind.value_or(m_lastMenuKind.value_or(FinderMenuKind::items)) == FinderMenuKind::container)
        context.selectedPaths.clear();
    else if (context.selectedPaths.isEmpty())
        context.selectedPaths = m_lastMenuSelectedPaths;
    return context;
}

void FinderSync::handleCreateNewFile(const FinderSyncMenuItem &item, const FinderContext &now,
                                     std::optional<FinderMenuKind> menuKind)
{
    const std::optional<QString> descriptorID = resolveDescriptorID(item);
    // resolveDescriptorID() returns a represented object unchecked, so the identifier is parsed
    // here before it is sent.
    if (!descriptorID || !FinderFileTypeDescriptor::parse(*descriptorID))
        return;
    const FinderContext context = captureFinderContext(now, menuKind);
    // Without any path the request would name no place for the file, so nothing is sent.
    if (!context.targetedPath && context.selectedPaths.isEmpty())
        return;
    FinderMenuActionRequest request;
    request.requestID = makeRequestID();
    request.kind = FinderMenuActionRequest::Kind::newFile;
    request.targetedPath = context.targetedPath;
    request.selectedPaths = context.selectedPaths;
    request.descriptorID = *descriptorID;
    dispatchActionToHostApp(request);
}

void FinderSync::handleOpenInTerminal(const FinderContext &now, std::optional<FinderMenuKind> menuKind)
{
    const FinderContext context = captureFinderContext(now, menuKind);
    if (!context.targetedPath && context.selectedPaths.isEmpty())
        return;
    FinderMenuActionRequest request;
    request.requestID = makeRequestID();
    request.kind = FinderMenuActionRequest::Kind::openTerminal;
    request.targetedPath = context.targetedPath;
    request.selectedPaths = context.selectedPaths;
    request.terminal = m_preferences.preferredTerminal;
    dispatchActionToHostApp(request);
}

void FinderSync::dispatchActionToHostApp(const FinderMenuActionRequest &request)
{
    // The broadcast goes out first and in every case; the URL below carries the same request, with
    // the same requestID, to an application that is not running. Without a presence port the
    // application counts as not running.
    if (m_ports.bus)
        m_ports.bus->post(FinderMenuIPC::actionRequest, FinderMenuIPC::encodePayload(request.toJson()));
    if (m_ports.appPresence && m_ports.appPresence->isHostAppRunning())
        return;
    const QUrl url = FinderMenuIPC::actionURL(request);
    if (url.isValid() && m_ports.urlOpener)
        m_ports.urlOpener->open(url);
}

void FinderSync::handleCopyCurrentPath(const FinderContext &now, std::optional<FinderMenuKind> menuKind)
{
    // captureFinderContext() is not used here, because resolvedPathsForCopy() does its own merging
    // with the remembered values.
    const FinderContext fresh = standardised(now);
    const std::optional<FinderMenuKind> kind = menuKind ? menuKind : m_lastMenuKind;
    const QStringList paths = FinderDirectoryPaths::resolvedPathsForCopy(
        kind == FinderMenuKind::container, fresh.targetedPath, fresh.selectedPaths, m_lastMenuTargetedPath,
        m_lastMenuSelectedPaths);
    if (paths.isEmpty() || !m_ports.pasteboard)
        return;
    // One path per line; a single path gets no trailing newline.
    m_ports.pasteboard->setText(paths.join(QLatin1Char('\n')));
}
