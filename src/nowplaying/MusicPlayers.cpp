/*
 * Finds the desktop entry behind each music launch target, opens it, and supplies the icon or
 * badge image for a player. entryFor() resolves a target and remembers the answer, even a miss,
 * until the stamp of folder and list times changes; open(), icon() and the badge made from an app
 * name all go through it. The other badge overload starts from a desktop ID and a player name and
 * falls back step by step to a drawn neutral badge. The remembered entries and the badge cache
 * each have their own mutex, which is not held during the slow lookups.
 */
#include "nowplaying/MusicPlayers.h"
#include "foundation/SafeDataFile.h"

#include "kit/AppCachedImageAssets.h"
#include "kit/AppColor.h"
#include "kit/SymbolRegistry.h"
#include "kit/images/ThreadSafeImageCache.h"
#include "platform/ApplicationOpener.h"
#include "platform/DesktopEntryIndex.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace MusicPlayers {

QString displayName(MusicLaunchTarget target)
{
    // There is no default case, so a compiler can warn when a new target lacks a name here. The
    // return below only serves values outside the enum.
    switch (target) {
    case MusicLaunchTarget::music: return QStringLiteral("音乐");
    case MusicLaunchTarget::spotify: return QStringLiteral("Spotify");
    case MusicLaunchTarget::qqMusic: return QStringLiteral("QQ音乐");
    case MusicLaunchTarget::netEaseMusic: return QStringLiteral("网易云音乐");
    }
    return {};
}

QColor fallbackColor(MusicLaunchTarget target)
{
    switch (target) {
    case MusicLaunchTarget::music: return QColor::fromRgbF(0.98f, 0.22f, 0.36f);
    case MusicLaunchTarget::spotify: return QColor::fromRgbF(0.11f, 0.72f, 0.28f);
    case MusicLaunchTarget::qqMusic: return QColor::fromRgbF(0.98f, 0.78f, 0.10f);
    case MusicLaunchTarget::netEaseMusic: return QColor::fromRgbF(0.90f, 0.10f, 0.12f);
    }
    return {};
}

QString fallbackSymbol(MusicLaunchTarget target)
{
    switch (target) {
    case MusicLaunchTarget::music: return QStringLiteral("music.note");
    case MusicLaunchTarget::spotify: return QStringLiteral("dot.radiowaves.left.and.right");
    case MusicLaunchTarget::qqMusic: return QStringLiteral("q.circle.fill");
    case MusicLaunchTarget::netEaseMusic: return QStringLiteral("waveform.circle.fill");
    }
    return {};
}

// The IDs stand in order of preference, as resolveEntry() takes the first usable one. The generic
// music target has none because defaultAudioPlayer() resolves it.
QStringList desktopIds(MusicLaunchTarget target)
{
    switch (target) {
    case MusicLaunchTarget::music: return {};
    case MusicLaunchTarget::spotify: return {QStringLiteral("spotify"), QStringLiteral("com.spotify.Client")};
    case MusicLaunchTarget::qqMusic: return {QStringLiteral("qqmusic")};
    case MusicLaunchTarget::netEaseMusic: return {QStringLiteral("netease-cloud-music")};
    }
    return {};
}

namespace {

bool usable(const DesktopEntry &entry)
{
    if (entry.type != QLatin1String("Application") || entry.hidden)
        return false;
    // An entry activated over D-Bus can start without an Exec line, so it passes before Exec is
    // looked at.
    if (entry.dbusActivatable)
        return true;
    // Otherwise Exec must split into at least one word; an empty or malformed line leaves nothing
    // to run.
    const auto arguments = DesktopEntryFile::splitExec(entry.exec);
    return arguments && !arguments->isEmpty();
}

// The "Categories" list of an entry file's main group.
QStringList categoriesOf(const QString &path)
{
    // A pipe named like an entry never blocks; a huge file is not read.
    const SafeDataFile::ReadResult read = SafeDataFile::read(path, DesktopEntryIndex::maximumEntryBytes);
    if (!read.isRead())
        return {};
    bool inMain = false;
    for (const QByteArray &raw : read.bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Each group header switches this on or off, so keys of other groups, such as the
            // actions of an entry, are not taken for the entry's own.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (inMain && line.startsWith("Categories")) {
            const int eq = line.indexOf('=');
            // The prefix test above also lets longer keys through, so the whole trimmed key is
            // compared. "Categories = Audio;Player;" matches despite its spaces.
            if (eq > 0 && line.left(eq).trimmed() == "Categories")
                return DesktopEntryFile::splitList(QString::fromUtf8(line.mid(eq + 1).trimmed()));
        }
    }
    return {};
}

// Lists the files in order of precedence: the user's configuration, the system configuration
// folders, then the application folders. defaultAudioPlayer() stops at the first usable hit, so
// changing the order changes which player wins. Files that do not exist are listed too.
QStringList mimeappsFiles()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList files;
    QString configHome = env.value(QStringLiteral("XDG_CONFIG_HOME"));
    // An empty variable counts as unset, here and for XDG_CONFIG_DIRS below.
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    files << configHome + QStringLiteral("/mimeapps.list");
    QString configDirs = env.value(QStringLiteral("XDG_CONFIG_DIRS"));
    if (configDirs.isEmpty())
        configDirs = QStringLiteral("/etc/xdg");
    for (const QString &dir : configDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString &folder : DesktopEntryIndex::applicationFolders())
        files << folder + QStringLiteral("/mimeapps.list");
    return files;
}

} // namespace

std::optional<DesktopEntry> installedEntry(const QString &desktopId)
{
    // The ID becomes part of a file name, so a slash is refused: "../x" would otherwise leave the
    // application folder.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')))
        return std::nullopt;
    for (const QString &folder : DesktopEntryIndex::applicationFolders()) {
        const QString path = folder + QLatin1Char('/') + desktopId + QStringLiteral(".desktop");
        if (!QFileInfo::exists(path))
            continue;
        // The first folder holding the ID decides, usable or not.
        auto entry = DesktopEntryIndex::readEntry(path);
        if (!entry)
            return std::nullopt;
        entry->path = path;
        // Links are followed here, so the badge cache, which uses this path in its key, sees one
        // file for several links to it.
        entry->resolvedPath = QFileInfo(path).canonicalFilePath();
        entry->id = desktopId;
        if (!usable(*entry))
            return std::nullopt;
        return entry;
    }
    return std::nullopt;
}

// Returns the IDs for one MIME type in the order written, without their suffix:
// "audio/mpeg=a.desktop;b.desktop;" gives "a" and "b". The first matching line in the group
// decides, even if its list is empty, and no check is made that the entries exist.
QStringList defaultApplications(const QByteArray &mimeappsList, const QString &mimeType)
{
    bool inDefaults = false;
    for (const QByteArray &raw : mimeappsList.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inDefaults = line == "[Default Applications]";
            continue;
        }
        if (!inDefaults)
            continue;
        const int eq = line.indexOf('=');
        // Skips lines without an equals sign (-1) and lines with nothing before it (0).
        if (eq <= 0 || QString::fromUtf8(line.left(eq).trimmed()) != mimeType)
            continue;
        QStringList ids;
        for (const QString &item : DesktopEntryFile::splitList(QString::fromUtf8(line.mid(eq + 1).trimmed()))) {
            QString id = item.trimmed();
            if (id.endsWith(QStringLiteral(".desktop")))
                id.chop(8);
            if (!id.isEmpty())
                ids << id;
        }
        return ids;
    }
    return {};
}

namespace {
const QStringList &namedPlayerIds()
{
    // Built once, on first use; initialising a local static is thread-safe in C++.
    static const QStringList ids = desktopIds(MusicLaunchTarget::spotify) + desktopIds(MusicLaunchTarget::qqMusic)
        + desktopIds(MusicLaunchTarget::netEaseMusic);
    return ids;
}
} // namespace

// Works in two stages. The user's configured default for audio/mpeg comes first and may be one of
// the named players; only if no configured ID leads to a usable entry are the application folders
// scanned for a player, and that scan leaves the named ones out.
std::optional<DesktopEntry> defaultAudioPlayer()
{
    for (const QString &file : mimeappsFiles()) {
        const SafeDataFile::ReadResult list = SafeDataFile::read(file, 1024 * 1024);
        // A list that is absent, unreadable or over the 1 MiB limit is passed over and the next
        // file gets its turn.
        if (!list.isRead())
            continue;
        for (const QString &id : defaultApplications(list.bytes, QStringLiteral("audio/mpeg"))) {
            if (auto entry = installedEntry(id))
                return entry;
        }
    }
    // The first audio player by ID, the higher folder's copy of each ID.
    std::optional<DesktopEntry> best;
    QSet<QString> seen;
    const QStringList desktops = DesktopEntryIndex::currentDesktops();
    for (const QString &folder : DesktopEntryIndex::applicationFolders()) {
        for (DesktopEntry &entry : DesktopEntryIndex::scanFolder(folder)) {
            if (seen.contains(entry.id))
                continue;
            // Recorded before the checks below, so a hidden or unusable copy in a higher folder
            // also masks the copies of the same ID further down.
            seen.insert(entry.id);
            if (!DesktopEntryIndex::isListed(entry, desktops) || !usable(entry))
                continue;
            // The named players have slots of their own.
            if (namedPlayerIds().contains(entry.id))
                continue;
            // Reads the entry file again, so it comes after the checks that need no further file
            // access.
            const QStringList categories = categoriesOf(entry.path);
            if (!categories.contains(QStringLiteral("Audio")) || !categories.contains(QStringLiteral("Player")))
                continue;
            // Comparing IDs makes the result independent of the scan order: "b" found first gives
            // way to a later "a". The entry may be moved from, as this round of the loop does not
            // use it again.
            if (!best || entry.id < best->id)
                best = std::move(entry);
        }
    }
    return best;
}

namespace {

std::optional<DesktopEntry> resolveEntry(MusicLaunchTarget target)
{
    if (target == MusicLaunchTarget::music)
        return defaultAudioPlayer();
    for (const QString &id : desktopIds(target)) {
        if (auto entry = installedEntry(id))
            return entry;
    }
    return std::nullopt;
}

// The modification times of the application folders and of the mimeapps
// lists: while they stay the same, a player's entry is the one found before.
QByteArray resolutionStamp()
{
    QByteArray stamp;
    auto add = [&stamp](const QString &path) {
        const QFileInfo info(path);
        // A missing path is written as -1, as in "/etc/xdg/mimeapps.list:-1;", so creating or
        // deleting it changes the stamp as well.
        stamp += path.toUtf8() + ':' + QByteArray::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1)
            + ';';
    };
    for (const QString &folder : DesktopEntryIndex::applicationFolders())
        add(folder);
    for (const QString &file : mimeappsFiles())
        add(file);
    return stamp;
}

// The mutex guards both other fields, which belong together: the entries are valid only for the
// stamp beside them.
struct ResolvedEntries {
    QMutex mutex;
    QByteArray stamp;
    // A stored nullopt means the target was looked up and not found, which differs from a key that
    // is absent and still has to be resolved.
    QHash<int, std::optional<DesktopEntry>> entries;
};
ResolvedEntries &resolvedEntries()
{
    static ResolvedEntries resolved;
    return resolved;
}

} // namespace

std::optional<DesktopEntry> entryFor(MusicLaunchTarget target)
{
    ResolvedEntries &resolved = resolvedEntries();
    // Taken before resolving and outside the lock. If the files change during the lookup, the
    // result is filed under the old stamp and the next call resolves again.
    const QByteArray stamp = resolutionStamp();
    {
        QMutexLocker lock(&resolved.mutex);
        if (resolved.stamp != stamp) {
            // One changed time discards the entries of all targets, since any of them may depend
            // on it.
            resolved.stamp = stamp;
            resolved.entries.clear();
        }
        const auto it = resolved.entries.constFind(int(target));
        if (it != resolved.entries.cend())
            return it.value();
    }
    // Runs unlocked because it reads files. Two threads may resolve the same target at once, which
    // costs time but does no harm to the map.
    auto entry = resolveEntry(target);
    QMutexLocker lock(&resolved.mutex);
    // Another thread may have stored a newer stamp meanwhile, or forgetResolvedEntries() may have
    // cleared it. The result then goes back to the caller but not into the map.
    if (resolved.stamp == stamp)
        resolved.entries.insert(int(target), entry);
    return entry;
}

void forgetResolvedEntries()
{
    ResolvedEntries &resolved = resolvedEntries();
    QMutexLocker lock(&resolved.mutex);
    // A real stamp is never empty, as it holds at least the user's mimeapps list. The next call
    // therefore resolves anew, and a lookup still running does not store its result.
    resolved.stamp.clear();
    resolved.entries.clear();
}

bool open(ApplicationOpener &opener, MusicLaunchTarget target)
{
    const auto entry = entryFor(target);
    if (!entry)
        return false;
    // The opener's result is ignored, so true means that an entry was found and handed over, not
    // that the player started.
    opener.open(*entry, [](ApplicationOpener::Result) {});
    return true;
}

QImage icon(MusicLaunchTarget target, int pixels)
{
    // This image comes before the other checks, so it is returned at its own size whatever
    // `pixels` says, and even if the player is not installed.
    if (target == MusicLaunchTarget::netEaseMusic && !AppCachedImageAssets::netEaseMusicIcon().isNull())
        return AppCachedImageAssets::netEaseMusicIcon();
    const auto entry = entryFor(target);
    if (!entry || pixels <= 0)
        return {};
    return ThreadSafeImageCache::shared().applicationIcon(entry->resolvedPath, entry->icon, QSize(pixels, pixels), 1.0);
}

std::optional<MusicLaunchTarget> targetForAppName(const QString &appName)
{
    // Lower case lets the Latin patterns match any spelling. The named players must be tested
    // before the generic words: "QQ音乐" also contains "音乐" and would otherwise end up as the music
    // target.
    const QString name = appName.toLower();
    if (name.contains(QLatin1String("spotify")))
        return MusicLaunchTarget::spotify;
    if (name.contains(QLatin1String("qq")) || name.contains(QStringLiteral("腾讯")))
        return MusicLaunchTarget::qqMusic;
    if (name.contains(QStringLiteral("网易")) || name.contains(QLatin1String("netease")))
        return MusicLaunchTarget::netEaseMusic;
    if (name.contains(QLatin1String("music")) || name.contains(QStringLiteral("音乐")))
        return MusicLaunchTarget::music;
    return std::nullopt;
}

namespace {
// Guards badgeCache() for lookups too, because QCache::object() changes the order of use.
QMutex &badgeMutex()
{
    static QMutex mutex;
    return mutex;
}
QCache<QString, QImage> &badgeCache()
{
    // Each image is inserted at the default cost of 1, so the cache holds four badges and drops
    // the least recently used. Both playerBadgeIcon() overloads share it.
    static QCache<QString, QImage> cache(4);
    return cache;
}
} // namespace

QImage playerBadgeIcon(const QString &appName, int pixels)
{
    const auto target = targetForAppName(appName);
    if (!target || pixels <= 0)
        return {};
    if (target == MusicLaunchTarget::netEaseMusic && !AppCachedImageAssets::netEaseMusicIcon().isNull())
        return AppCachedImageAssets::netEaseMusicIcon(); // shown as it is: neither trimmed nor cached
    const auto entry = entryFor(*target);
    if (!entry)
        return {};
    const QString key = entry->resolvedPath + QLatin1Char('@') + QString::number(pixels);
    {
        QMutexLocker lock(&badgeMutex());
        // The cache owns the image behind the pointer and another thread's insert could delete it,
        // so the copy is made while the lock is held.
        if (QImage *hit = badgeCache().object(key))
            return *hit;
    }
    const QImage raw = ThreadSafeImageCache::shared().applicationIcon(entry->resolvedPath, entry->icon,
                                                                      QSize(pixels, pixels), 1.0);
    // A failed load is not cached, so the next call tries again.
    if (raw.isNull())
        return {};
    QImage cropped = croppedToVisibleBounds(raw);
    QMutexLocker lock(&badgeMutex());
    // The cache takes ownership of the new image.
    badgeCache().insert(key, new QImage(cropped));
    return cropped;
}

// Guesses icon names from a player's display name: "My Player Two" gives "my-player-two" and "my".
// A single word gives one name, as the duplicate is dropped, and an empty name gives none.
QStringList iconNamesForPlayer(const QString &playerName)
{
    const QStringList words = playerName.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList names;
    auto add = [&names](const QString &name) {
        // Only a plain icon name: never a path.
        if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !names.contains(name))
            names << name;
    };
    add(words.join(QLatin1Char('-')));
    if (!words.isEmpty())
        add(words.first());
    return names;
}

QImage neutralPlayerBadge(int pixels)
{
    if (pixels <= 0)
        return {};
    QImage badge(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    badge.fill(AppColor::neutralGray());
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbol takes half the badge: 64 pixels give a point size of 32, centred on (32, 32).
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(0.5 * pixels, QPointF(pixels / 2.0, pixels / 2.0)),
                          QStringLiteral("play.fill"), Qt::white);
    // Painting has to end before the image is handed out.
    painter.end();
    return badge;
}

// Tries the icon named in the player's desktop entry, then the desktop ID as an icon name, then
// the names derived from the player name, and last the neutral badge. Once either text is given
// and `pixels` is positive, a missing icon therefore still yields a badge.
QImage playerBadgeIcon(const QString &appName, const QString &desktopEntry, const QString &playerName, int pixels)
{
    if (pixels <= 0)
        return {};
    if (desktopEntry.isEmpty() && playerName.isEmpty())
        return playerBadgeIcon(appName, pixels);
    // The prefix keeps these keys apart from those of the other overload, which begin with a file
    // path.
    const QString key = QStringLiteral("player:") + desktopEntry + QLatin1Char('|') + playerName + QLatin1Char('@')
        + QString::number(pixels);
    {
        QMutexLocker lock(&badgeMutex());
        if (QImage *hit = badgeCache().object(key))
            return *hit;
    }
    QImage cropped;
    const QSize size(pixels, pixels);
    // The ID comes from the caller and need not belong to a launch target, so it is looked up
    // directly instead of through entryFor(). An empty ID finds nothing.
    if (const std::optional<DesktopEntry> entry = installedEntry(desktopEntry); entry && !entry->icon.isEmpty()) {
        if (const auto raw = ThreadSafeImageCache::shared().findApplicationIcon(entry->resolvedPath, entry->icon, size,
                                                                                1.0))
            cropped = croppedToVisibleBounds(*raw);
    }
    if (cropped.isNull()) {
        QStringList names;
        if (!desktopEntry.isEmpty() && !desktopEntry.contains(QLatin1Char('/')))
            names << desktopEntry;
        names << iconNamesForPlayer(playerName);
        for (const QString &name : std::as_const(names)) {
            if (const auto raw = ThreadSafeImageCache::shared().findApplicationIcon(QString(), name, size, 1.0)) {
                cropped = croppedToVisibleBounds(*raw);
                break;
            }
        }
    }
    if (cropped.isNull())
        cropped = neutralPlayerBadge(pixels);
    QMutexLocker lock(&badgeMutex());
    // The neutral badge is stored as well, which saves a player without an icon the whole search
    // on each call. It stays until it is pushed out or clearBadgeCache() runs.
    badgeCache().insert(key, new QImage(cropped));
    return cropped;
}

void clearBadgeCache()
{
    QMutexLocker lock(&badgeMutex());
    badgeCache().clear();
}

// Trims the transparent border so that icons with different padding appear at a similar size. The
// result can be smaller than the input and need not be square.
QImage croppedToVisibleBounds(const QImage &image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return image;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // A top of -1 means no visible pixel so far. Left starts one past the last column, so the
    // first visible pixel replaces it.
    int top = -1, bottom = -1, left = argb.width(), right = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Pixels with an alpha below 9 of 255 count as empty, so a faint shadow does not widen
            // the box.
            if (qAlpha(row[x]) >= 9) {
                if (top < 0)
                    top = y;
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (top < 0)
        return image;
    // Integer division gives 1 pixel of margin for a shorter side up to 511 and 2 from 512; the
    // lower bound of 256 keeps small icons from getting 0.
    const int margin = std::max(std::min(argb.width(), argb.height()), 256) / 256;
    // Both corners are inclusive: columns 10 to 53 are 44 wide, and 46 with a margin of 1. The
    // intersection keeps the margin inside the image.
    const QRect box = QRect(QPoint(left, top), QPoint(right, bottom))
                          .adjusted(-margin, -margin, margin, margin)
                          .intersected(argb.rect());
    QImage crop = image.copy(box);
    // copy() carries over the source's pixel ratio; 1 makes the crop's size count in plain pixels.
    crop.setDevicePixelRatio(1);
    return crop.isNull() ? image : crop;
}

} // namespace MusicPlayers
