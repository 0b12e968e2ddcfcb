/*
 * Moves application folders through a small cycle: they become pending, are scanned on a worker
 * thread, and have their items merged into the published list on the main thread. Starting to
 * browse, file changes and interrupted scans all feed the same pending set, and one refresh at a
 * time empties it. Size measuring runs as a second background job over the list that a refresh
 * produced, so applying a refresh cancels it and may start it again. Both jobs share the
 * generation and cancel-flag scheme of BackgroundRun. Stopping returns unfinished folders to the
 * pending set, so the next load scans them.
 */
#include "launcher/ApplicationsProvider.h"

#include "foundation/ChangeNotification.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/XdgIconThemeLookup.h"
#include "foundation/WorkThreads.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Whether `changed` touches `folder`: equal, inside it, or one of its
// parents.
bool affects(const QString &changed, const QString &folder)
{
    // The added slash keeps siblings apart: "/a/apps-old" does not affect "/a/apps", while
    // "/a/apps/sub" and the parent "/a" both do.
    return changed == folder || changed.startsWith(folder + u'/') || folder.startsWith(changed + u'/');
}
} // namespace

ApplicationsProvider::ApplicationsProvider(QObject *parent)
    : ApplicationsProvider(ApplicationScan::applicationDirectories(), UserDefaults::standard(), parent)
{
}

ApplicationsProvider::ApplicationsProvider(const QStringList &directories, UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // Cleaned paths have no trailing slash, which the prefix tests in affects() and the set and
    // hash lookups by folder rely on.
    for (const QString &d : directories)
        m_directories << QDir::cleanPath(d);
}

// Workers are not waited for. They hold copies, their cancel flag and a QPointer, so one that
// outlives the provider finds the pointer null when its result reaches the main thread.
ApplicationsProvider::~ApplicationsProvider()
{
    m_refresh.cancel();
    m_sizing.cancel();
}

std::shared_ptr<std::atomic_bool> ApplicationsProvider::BackgroundRun::start()
{
    if (cancelFlag)
        cancelFlag->store(true);
    // Each run gets a flag of its own. Resetting the old one to false would let a superseded
    // worker that still holds it carry on.
    ++generation;
    cancelFlag = std::make_shared<std::atomic_bool>(false);
    running = true;
    return cancelFlag;
}

void ApplicationsProvider::BackgroundRun::cancel()
{
    // The flag only asks the worker to stop early. The raised generation is what rejects a result
    // already queued: a run started as 5 no longer matches once this makes it 6.
    ++generation;
    if (cancelFlag)
        cancelFlag->store(true);
    finish();
}

// Leaves the generation alone, since it marks a normal end as well as a cancelled one.
void ApplicationsProvider::BackgroundRun::finish()
{
    cancelFlag.reset();
    running = false;
}

// The loading state has to be lowered here, because applySizes() drops the cancelled run's result
// before it would do so.
void ApplicationsProvider::cancelSizes()
{
    m_sizing.cancel();
    setLoadingSizes(false);
}

void ApplicationsProvider::setLoading(bool loading)
{
    assignAndNotify(this, m_isLoading, loading, &ApplicationsProvider::isLoadingChanged);
}

void ApplicationsProvider::setLoadingSizes(bool loading)
{
    assignAndNotify(this, m_isLoadingSizes, loading, &ApplicationsProvider::isLoadingSizesChanged);
}

// Takes the list as given: the custom order is not applied and running jobs are not cancelled.
void ApplicationsProvider::setApplications(const QList<ApplicationItem> &items)
{
    m_applications = items;
    emit applicationsChanged();
}

void ApplicationsProvider::load(const QObject *client)
{
    loadPreferences();
    if (client)
        m_browsingClients.insert(client);
    // A further client only joins the set; the watcher and any scan in progress serve it too.
    if (m_isBrowsing)
        return;
    m_isBrowsing = true;
    if (!m_hasBrowsed) {
        m_hasBrowsed = true;
        for (const QString &d : std::as_const(m_directories))
            m_pending.insert(d);
    } else {
        // What changed while nothing watched: compare each folder with its
        // state at its last scan.
        for (const QString &d : std::as_const(m_directories)) {
            // A folder without a fingerprint was never scanned to the end, or its fingerprint was
            // discarded when watching failed, so it counts as changed.
            const auto known = m_fingerprints.constFind(d);
            if (known == m_fingerprints.constEnd() || *known != DesktopEntryIndex::fingerprint(d))
                m_pending.insert(d);
        }
    }
    // Must come before the refresh: a change made during the scan is then reported, and if
    // watching fails, the folders added to the pending set are picked up by the call below. The
    // icon check also needs the watcher to exist.
    startWatching();
    // Icons installed or removed while nothing watched.
    if (!m_iconFingerprint.isEmpty() && m_iconFingerprint != XdgIconThemeLookup::shared().folderFingerprint())
        handleIconThemeChange();
    m_iconFingerprint.clear();
    refreshPendingDirectories();
}

void ApplicationsProvider::stopBrowsing(const QObject *client)
{
    if (client) {
        // With clients A and B, A's stop removes it and returns because B remains; B's stop goes
        // on. A client that was never registered also returns here. A null client skips this and
        // ends browsing for all.
        if (!m_browsingClients.remove(client) || !m_browsingClients.isEmpty())
            return;
    }
    m_browsingClients.clear();
    // Taken only on the change from browsing to stopped, so a repeated stop cannot replace the
    // fingerprint with a later state and hide a change in between.
    if (m_isBrowsing)
        m_iconFingerprint = XdgIconThemeLookup::shared().folderFingerprint();
    m_isBrowsing = false;
    stopWatching();
    m_iconLoader.dropQueued();
    // Folders of the interrupted scan go back to pending before the run is cancelled, as its
    // result will be dropped.
    m_pending.unite(m_scanning);
    m_scanning.clear();
    m_refresh.cancel();
    setLoading(false);
    cancelSizes();
}

QStringList ApplicationsProvider::watchedPaths() const
{
    return m_watcher ? m_watcher->directories() + m_watcher->files() : QStringList();
}

void ApplicationsProvider::startWatching()
{
    m_watcher = std::make_unique<QFileSystemWatcher>();
    QStringList paths;
    for (const QString &d : std::as_const(m_directories))
        paths << DesktopEntryIndex::watchableFolders(d);
    paths.removeDuplicates();
    const QStringList refused = paths.isEmpty() ? QStringList() : m_watcher->addPaths(paths);
    // Gives up only when every path was refused; with a partial refusal the watcher stays for the
    // paths it accepted.
    if (!paths.isEmpty() && refused.size() == paths.size()) {
        // No watching possible: scan everything, now and on every later
        // browse.
        m_watcher.reset();
        for (const QString &d : std::as_const(m_directories))
            m_pending.insert(d);
        m_fingerprints.clear();
        return;
    }
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, &ApplicationsProvider::onWatchedPathChanged);
    connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, this, &ApplicationsProvider::onWatchedPathChanged);
    watchIconFolders();
}

void ApplicationsProvider::watchIconFolders()
{
    if (!m_watcher)
        return;
    QStringList appFolders;
    for (const QString &d : std::as_const(m_directories))
        appFolders << DesktopEntryIndex::watchableFolders(d);
    const QStringList wanted = XdgIconThemeLookup::shared().watchFolders();
    const QSet<QString> wantedSet(wanted.begin(), wanted.end());
    // A folder that also serves the applications stays watched even when the icon themes no longer
    // need it.
    QStringList gone;
    for (const QString &folder : std::as_const(m_iconFolders))
        if (!wantedSet.contains(folder) && !appFolders.contains(folder))
            gone << folder;
    if (!gone.isEmpty())
        m_watcher->removePaths(gone);
    QStringList added;
    const QStringList watched = m_watcher->directories();
    for (const QString &folder : wanted)
        if (!watched.contains(folder))
            added << folder;
    if (!added.isEmpty())
        m_watcher->addPaths(added);
    m_iconFolders = wantedSet;
}

// The lookup is reloaded first, so the folders to watch are taken from the themes' new state.
void ApplicationsProvider::handleIconThemeChange()
{
    XdgIconThemeLookup::shared().reload();
    m_iconLoader.invalidate();
    watchIconFolders();
}

void ApplicationsProvider::stopWatching()
{
    m_watcher.reset();
    m_iconFolders.clear();
    m_changeDelay.cancel();
    m_changedPaths.clear();
}

void ApplicationsProvider::onWatchedPathChanged(const QString &path)
{
    m_changedPaths.insert(QDir::cleanPath(path));
    // Later paths join the set without extending the wait: with a first change at 0 s, one at 0.6
    // s is handled at 0.7 s, and one at 0.8 s starts a new wait.
    if (m_changeDelay.isPending())
        return;
    // Bursts of changes are reported together, 0.7 s after the first.
    m_changeDelay.set(Scheduler::instance().after(watcherLatency, this, [this] {
        QStringList paths;
        bool iconsChanged = false;
        for (const QString &path : std::as_const(m_changedPaths)) {
            // A path outside the icon folders can only be watched for applications. An icon folder
            // counts for both when it equals, contains or lies inside an application folder.
            bool forApplications = !m_iconFolders.contains(path);
            if (!forApplications) {
                iconsChanged = true;
                for (const QString &folder : std::as_const(m_directories))
                    forApplications = forApplications || affects(path, folder);
            }
            if (forApplications)
                paths << path;
        }
        m_changedPaths.clear();
        if (iconsChanged)
            handleIconThemeChange();
        if (!paths.isEmpty())
            handleDirectoryChanges(paths);
    }));
}

void ApplicationsProvider::handleDirectoryChanges(const QStringList &changedPaths)
{
    if (!m_isBrowsing)
        return;
    QSet<QString> affected;
    for (const QString &folder : std::as_const(m_directories))
        for (const QString &changed : changedPaths)
            if (affects(QDir::cleanPath(changed), folder))
                affected.insert(folder);
    // Reached with an empty list or with paths that match no folder; both lead to a full rescan.
    if (affected.isEmpty())
        affected = QSet<QString>(m_directories.begin(), m_directories.end());
    m_pending.unite(affected);
    refreshPendingDirectories();
}

void ApplicationsProvider::refreshPendingDirectories()
{
    // Folders marked during a scan stay pending, and applyRefresh() calls this again once that
    // scan is done.
    if (!m_isBrowsing || m_refresh.running || m_pending.isEmpty())
        return;
    setLoading(m_applications.isEmpty());
    // The set is moved to m_scanning rather than just cleared, so that stopBrowsing() can put it
    // back.
    const QSet<QString> dirty = m_pending;
    m_pending.clear();
    m_scanning = dirty;
    auto cancel = m_refresh.start();
    const int generation = m_refresh.generation;

    const QStringList directories = m_directories;
    QHash<QString, QList<ApplicationCandidate>> index = m_indexed;
    QHash<QString, ApplicationItem> displayed;
    for (const ApplicationItem &item : std::as_const(m_applications))
        displayed.insert(item.id, item);
    QPointer<ApplicationsProvider> self(this);

    (void)QtConcurrent::run(&WorkThreads::pool(), [self, generation, cancel, directories, index, dirty, displayed]() mutable {
        const std::function<bool()> isCancelled = [cancel] { return cancel->load(); };
        QHash<QString, QByteArray> fingerprints;
        for (const QString &folder : directories) {
            // Clean folders keep their entries from the copied index: with three folders and one
            // dirty, one is read and the items are still built from all three.
            if (!dirty.contains(folder))
                continue;
            if (isCancelled())
                return;
            // Taken before the scan, so a change during the scan counts as
            // a change at the next comparison.
            fingerprints.insert(folder, DesktopEntryIndex::fingerprint(folder));
            index.insert(folder, ApplicationScan::scanDirectory(folder, directories, isCancelled));
        }
        QList<ApplicationItem> items = ApplicationScan::makeItems(index, directories, dirty, displayed, isCancelled);
        if (isCancelled())
            return;
        // Posted to qApp because the provider may be gone by now; the QPointer is tested on the
        // main thread, just before use.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, index = std::move(index), items = std::move(items),
             fingerprints = std::move(fingerprints)]() mutable {
                if (self)
                    self->applyRefresh(generation, std::move(index), std::move(items), std::move(fingerprints));
            },
            Qt::QueuedConnection);
    });
}

void ApplicationsProvider::applyRefresh(int generation, QHash<QString, QList<ApplicationCandidate>> index,
                                        QList<ApplicationItem> items, QHash<QString, QByteArray> fingerprints)
{
    if (generation != m_refresh.generation)
        return;
    // Read before cancelSizes() clears the running state. Sizes count as wanted if they were being
    // measured or any item already shows one.
    bool sizesWanted = m_sizing.running;
    for (const ApplicationItem &item : std::as_const(m_applications))
        sizesWanted = sizesWanted || item.size.has_value();
    cancelSizes();

    m_indexed = std::move(index);
    for (auto it = fingerprints.constBegin(); it != fingerprints.constEnd(); ++it)
        m_fingerprints.insert(it.key(), it.value());
    // A new application may bring its icon, or an icon another one lacked:
    // the icon folders are read again and missing icons looked up again.
    bool added = false;
    // On an empty list every item would look new, so the first fill does not trigger an icon
    // reload.
    if (!m_applications.isEmpty()) {
        QSet<QString> known;
        for (const ApplicationItem &item : std::as_const(m_applications))
            known.insert(item.id);
        for (const ApplicationItem &item : std::as_const(items))
            added = added || !known.contains(item.id);
    }
    if (added) {
        XdgIconThemeLookup::shared().reload();
        m_iconLoader.retryMissing();
    }
    m_applications = applyingCustomOrder(items);
    m_scanning.clear();
    // Has to precede refreshPendingDirectories() below, which returns at once while a run is
    // marked as running.
    m_refresh.finish();
    emit applicationsChanged();
    setLoading(false);

    // New sub-folders are watched from now on.
    if (m_watcher) {
        QStringList paths;
        for (const QString &d : std::as_const(m_directories))
            paths << DesktopEntryIndex::watchableFolders(d);
        const QStringList watched = m_watcher->directories();
        paths.removeIf([&](const QString &p) { return watched.contains(p); });
        paths.removeDuplicates();
        if (!paths.isEmpty())
            m_watcher->addPaths(paths);
    }

    refreshPendingDirectories();
    // If another refresh has just started, measuring now would be wasted, since its end cancels
    // the sizing run.
    if (sizesWanted && !m_refresh.running)
        loadSizesIfNeeded();
}

void ApplicationsProvider::loadSizesIfNeeded()
{
    if (m_sizing.running)
        return;
    bool missing = false;
    for (const ApplicationItem &item : std::as_const(m_applications))
        missing = missing || !item.size.has_value();
    if (!missing)
        return;
    setLoadingSizes(true);
    // One missing size is enough to start, but the targets are all items, so existing sizes are
    // renewed as well.
    QList<std::pair<QString, DesktopEntry>> targets;
    for (const ApplicationItem &item : std::as_const(m_applications))
        targets.append({item.id, item.entry});
    auto cancel = m_sizing.start();
    const int generation = m_sizing.generation;
    QPointer<ApplicationsProvider> self(this);
    (void)QtConcurrent::run(&WorkThreads::pool(), [self, generation, cancel, targets]() {
        const std::function<bool()> isCancelled = [cancel] { return cancel->load(); };
        QHash<QString, qint64> sizes;
        for (const auto &[id, entry] : targets) {
            if (isCancelled())
                break;
            sizes.insert(id, ApplicationSizes::cachedDirectorySize(entry, isCancelled));
        }
        const bool cancelled = isCancelled();
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, cancelled, sizes = std::move(sizes)]() mutable {
                if (self)
                    self->applySizes(generation, cancelled, std::move(sizes));
            },
            Qt::QueuedConnection);
    });
}

void ApplicationsProvider::applySizes(int generation, bool cancelled, QHash<QString, qint64> sizes)
{
    if (generation != m_sizing.generation)
        return;
    if (!cancelled) {
        // Matched by id, not position, so a list reordered meanwhile still gets the right sizes;
        // items without a result keep what they had.
        for (ApplicationItem &item : m_applications)
            if (const auto it = sizes.constFind(item.id); it != sizes.constEnd())
                item.size = *it;
        emit applicationsChanged();
    }
    m_sizing.finish();
    setLoadingSizes(false);
}
