/*
 * Turns an icon name, size and scale into a file path by searching a chain of themes, then flat
 * picture folders. Construction reads no theme: the first query builds the chain, parsing each
 * theme's index.theme, and a theme's folders are listed when a name is first sought in it. Parsed
 * themes and chain sit behind one mutex, taken by the lookup members and reload(); the private
 * helpers expect it to be held. watchFolders() and folderFingerprint() let a caller notice that
 * the folders have changed, and reload() drops what was read.
 */
#include "platform/linux/XdgIconThemeLookup.h"
#include "foundation/SafeDataFile.h"

#include "platform/linux/GSettingsReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <tuple>

namespace {
// $HOME, as the icon theme and base directory rules say (so a process given
// another home, a test's say, never reads the account's own).
QString iconLookupHome()
{
    return QDir::homePath();
}

// A relative value counts as unset. Cleaning drops a trailing slash, so "/data/" and "/data" give
// one folder and removeDuplicates() can match them.
QString iconLookupEnvFolder(const char *name, const QString &fallback)
{
    const QString env = qEnvironmentVariable(name);
    return !env.isEmpty() && QDir::isAbsolutePath(env) ? QDir::cleanPath(env) : fallback;
}

// One "[group]" of an index.theme: its keys and values.
using IconIniGroup = QHash<QString, QString>;

// An unreadable file gives an empty hash, the same as a file without groups. A group exists here
// once it has a key, so theme() sees a bare "[48x48/apps]" as undescribed. Repeated groups merge,
// and a repeated key keeps its last value.
QHash<QString, IconIniGroup> readIconIni(const QString &path)
{
    QHash<QString, IconIniGroup> groups;
    // A pipe in a theme folder never blocks; a huge file is not read.
    const SafeDataFile::ReadResult read = SafeDataFile::read(path, 4 * 1024 * 1024);
    if (!read.isRead())
        return groups;
    QString group;
    for (const QByteArray &raw : read.bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            groups[group].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return groups;
}

int iconIniInt(const IconIniGroup &group, const char *key, int fallback)
{
    bool ok = false;
    const int value = group.value(QLatin1String(key)).toInt(&ok);
    return ok ? value : fallback;
}

// The icon files' extensions, the preferred first.
constexpr const char *iconExtensions[] = {".png", ".svg", ".xpm"};

// The rank doubles as the index into iconExtensions, and matching is case-sensitive. Callers cut
// four characters off a ranked name, so an extension of another length would break them.
int iconExtensionRank(const QString &fileName)
{
    for (int rank = 0; rank < int(std::size(iconExtensions)); ++rank) {
        if (fileName.endsWith(QLatin1String(iconExtensions[rank])))
            return rank;
    }
    return -1;
}
} // namespace

// theme() fills in everything but `files`, which index() adds at the first lookup. There is no
// lock here: both run under the lookup's mutex.
struct XdgIconThemeLookup::Theme {
    enum class Type { fixed, scalable, threshold };
    struct Directory {
        QString path;
        int size = 0, scale = 1, minSize = 0, maxSize = 0, threshold = 2;
        Type type = Type::threshold;
        bool holdsApplications = false;

        // The scale must be equal, not just the resulting pixels: 24 at scale 2 is not matched by
        // a 48 directory at scale 1. With size 48 and threshold 2, a Threshold directory takes 46
        // to 50.
        bool matches(int wanted, int wantedScale) const
        {
            if (scale != wantedScale)
                return false;
            switch (type) {
            case Type::fixed: return size == wanted;
            case Type::scalable: return minSize <= wanted && wanted <= maxSize;
            case Type::threshold: return size - threshold <= wanted && wanted <= size + threshold;
            }
            return false;
        }
        int distance(int wanted, int wantedScale) const
        {
            // Sizes are multiplied by their scale so that directories of different scales compare
            // in real pixels. Inside the range the result is 0, outside it the gap to the nearer
            // end.
            const int want = wanted * wantedScale;
            int low = size * scale, high = size * scale;
            if (type == Type::scalable) {
                low = minSize * scale;
                high = maxSize * scale;
            } else if (type == Type::threshold) {
                low = (size - threshold) * scale;
                high = (size + threshold) * scale;
            }
            if (type == Type::fixed)
                return std::abs(size * scale - want);
            return want < low ? low - want : want > high ? want - high : 0;
        }
    };
    // A file found in the index; its path is put together on a hit (the
    // themes hold thousands of files, and few are ever asked for).
    struct Hit {
        // Positions in `directories`, `roots` and iconExtensions. They stay valid because theme()
        // completes those lists before any indexing, and reload() drops the whole Theme rather
        // than editing it.
        int directory;
        int base;
        int extension;
    };

    QString name;
    QStringList inherits;
    QList<Directory> directories;
    QStringList roots; // the theme's folder in each search folder that has it
    QHash<QString, QList<Hit>> files;
    bool indexed = false;

    void index()
    {
        if (indexed)
            return;
        // A folder that is missing now adds no files and is not tried again until reload() leads
        // to a fresh Theme.
        indexed = true;
        for (int b = 0; b < roots.size(); ++b)
            for (int d = 0; d < directories.size(); ++d) {
                const QString folder = roots[b] + u'/' + directories[d].path;
                const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Readable);
                for (const QString &fileName : names) {
                    const int rank = iconExtensionRank(fileName);
                    if (rank < 0)
                        continue;
                    files[fileName.left(fileName.size() - 4)].append({d, b, rank});
                }
            }
    }

    QString lookup(const QString &icon, int size, int scale)
    {
        index();
        const auto found = files.constFind(icon);
        if (found == files.constEnd())
            return {};
        const Hit *best = nullptr;
        std::tuple<int, int, int, int, int> bestKey;
        // Keys compare left to right and the smallest wins. For 48 at scale 1, Threshold
        // directories of 32 and 64 (threshold 2) are 48 - 34 = 14 and 62 - 48 = 14 away; then -64
        // sorts before -32, so the 64 picture is taken.
        for (const Hit &hit : *found) {
            const Directory &dir = directories[hit.directory];
            // The floor of 1 keeps 0 for true matches. A Fixed 24 directory at scale 2 is 0 pixels
            // from 48 at scale 1, yet must rank behind a real 48.
            const int distance = dir.matches(size, scale) ? 0 : std::max(1, dir.distance(size, scale));
            // Exact first, then the nearest, a larger picture before a
            // smaller one at the same distance; then the listing's order.
            const std::tuple<int, int, int, int, int> key{distance, -dir.size * dir.scale, hit.directory, hit.base,
                                                          hit.extension};
            if (!best || key < bestKey) {
                best = &hit;
                bestKey = key;
            }
        }
        if (!best)
            return {};
        return roots[best->base] + u'/' + directories[best->directory].path + u'/' + icon +
               QLatin1String(iconExtensions[best->extension]);
    }
};

// List order is precedence: an earlier base supplies the index.theme, and its files win when the
// same directory holds an icon in several bases.
XdgIconThemeLookup::Folders XdgIconThemeLookup::environmentFolders()
{
    const QString home = iconLookupHome();
    const QString dataHome = iconLookupEnvFolder("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    Folders folders;
    folders.themeBases << home + QStringLiteral("/.icons") << dataHome + QStringLiteral("/icons");
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir)) {
            folders.themeBases << QDir::cleanPath(dir) + QStringLiteral("/icons");
            folders.unthemed << QDir::cleanPath(dir) + QStringLiteral("/pixmaps");
        }
    folders.unthemed << QStringLiteral("/usr/share/pixmaps");
    folders.themeBases.removeDuplicates();
    // The default data folders already give /usr/share/pixmaps. The first occurrence stays, so
    // precedence is unchanged.
    folders.unthemed.removeDuplicates();
    return folders;
}

std::optional<QString> XdgIconThemeLookup::desktopThemeName()
{
    // What the user chose in GNOME's settings, else in GTK's settings file
    // (other desktops' tools write it), else GNOME's default.
    const GSettingsReader &gsettings = GSettingsReader::shared();
    if (const auto chosen = gsettings.userString("org.gnome.desktop.interface", "icon-theme");
        chosen && !chosen->trimmed().isEmpty())
        return chosen->trimmed();
    const QString config = iconLookupEnvFolder("XDG_CONFIG_HOME", iconLookupHome() + QStringLiteral("/.config"));
    for (const char *gtk : {"/gtk-3.0/settings.ini", "/gtk-4.0/settings.ini"}) {
        // A missing file, group or key yields an empty name here, which moves on to the next file.
        const QString name = readIconIni(config + QLatin1String(gtk))
                                 .value(QStringLiteral("Settings"))
                                 .value(QStringLiteral("gtk-icon-theme-name"));
        if (!name.isEmpty())
            return name;
    }
    if (const auto name = gsettings.string("org.gnome.desktop.interface", "icon-theme");
        name && !name->trimmed().isEmpty())
        return name->trimmed();
    return std::nullopt;
}

XdgIconThemeLookup::XdgIconThemeLookup(Folders folders, QString userTheme)
    : m_folders(std::move(folders))
    , m_requestedTheme(std::move(userTheme))
{
}

XdgIconThemeLookup::~XdgIconThemeLookup() = default;

XdgIconThemeLookup &XdgIconThemeLookup::shared()
{
    // Never destroyed: workers may still look icons up while the process
    // ends.
    static XdgIconThemeLookup *lookup = [] {
        auto *made = new XdgIconThemeLookup();
        // Makes reload() read the environment again; a lookup built with its own folders keeps
        // them.
        made->m_followsEnvironment = true;
        return made;
    }();
    return *lookup;
}

// Call with m_mutex held. The Theme belongs to m_themes, so the pointer must not be used after
// reload() clears it.
const XdgIconThemeLookup::Theme *XdgIconThemeLookup::theme(const QString &name) const
{
    // The name becomes a path component below each search folder, so "..", hidden names and
    // anything with a slash are refused before the disk is touched.
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.'))
        return nullptr;
    if (const auto known = m_themes.constFind(name); known != m_themes.constEnd())
        return known->get();
    // The theme's description comes from the first search folder that has
    // one; its icons from every search folder holding the theme's folder.
    std::shared_ptr<Theme> made;
    for (const QString &base : m_folders.themeBases) {
        const QString indexFile = base + u'/' + name + QStringLiteral("/index.theme");
        if (!QFileInfo(indexFile).isFile())
            continue;
        const auto groups = readIconIni(indexFile);
        const IconIniGroup head = groups.value(QStringLiteral("Icon Theme"));
        made = std::make_shared<Theme>();
        made->name = name;
        for (const QString &parent : head.value(QStringLiteral("Inherits")).split(u',', Qt::SkipEmptyParts))
            made->inherits << parent.trimmed();
        QStringList listed = head.value(QStringLiteral("Directories")).split(u',', Qt::SkipEmptyParts);
        listed += head.value(QStringLiteral("ScaledDirectories")).split(u',', Qt::SkipEmptyParts);
        QSet<QString> seen;
        for (QString path : listed) {
            path = path.trimmed();
            // A path listed twice is taken once, which keeps its files from being indexed twice.
            // One without a group has no size to rank by.
            if (path.isEmpty() || seen.contains(path) || !groups.contains(path))
                continue;
            seen.insert(path);
            const IconIniGroup &g = groups[path];
            Theme::Directory dir;
            dir.path = path;
            dir.size = iconIniInt(g, "Size", 0);
            if (dir.size <= 0)
                continue;
            dir.scale = std::max(1, iconIniInt(g, "Scale", 1));
            // Without MinSize and MaxSize a Scalable directory of size 48 covers 48 to 48, so it
            // matches that size alone.
            dir.minSize = iconIniInt(g, "MinSize", dir.size);
            dir.maxSize = iconIniInt(g, "MaxSize", dir.size);
            dir.threshold = iconIniInt(g, "Threshold", 2);
            const QString type = g.value(QStringLiteral("Type"), QStringLiteral("Threshold"));
            dir.type = type == QLatin1String("Fixed")      ? Theme::Type::fixed
                       : type == QLatin1String("Scalable") ? Theme::Type::scalable
                                                           : Theme::Type::threshold;
            // Affects which folders watchFolders() reports; lookup() searches the other
            // directories too.
            const QString context = g.value(QStringLiteral("Context"));
            dir.holdsApplications = context == QLatin1String("Applications") || context == QLatin1String("Legacy")
                                    || path.endsWith(QLatin1String("/apps")) || path.endsWith(QLatin1String("/legacy"));
            made->directories << dir;
        }
        break;
    }
    // A base needs just the theme's folder here, not an index.theme, so icons a user adds under
    // "~/.icons/<theme>" join a theme described in /usr/share/icons.
    if (made)
        for (const QString &base : m_folders.themeBases)
            if (QFileInfo(base + u'/' + name).isDir())
                made->roots << base + u'/' + name;
    m_themes.insert(name, made); // a missing theme is remembered as missing
    return made.get();
}

void XdgIconThemeLookup::buildChain() const
{
    if (m_chain)
        return;
    QStringList chain;
    // Depth first: if A inherits B and C, and B inherits D, the order is A, B, D, C. A name is
    // added before its parents are visited, so a cycle ends at the contains() test, and a theme
    // met again keeps its earlier place.
    std::function<void(const QString &, int)> add = [&](const QString &name, int depth) {
        if (depth > 16 || chain.contains(name) || !theme(name))
            return;
        chain << name;
        // The recursion may insert into m_themes and move its entries. The list stays valid
        // because each Theme lives on the heap, held by its shared_ptr.
        for (const QString &parent : m_themes.value(name)->inherits)
            add(parent, depth + 1);
    };
    QString user = m_requestedTheme;
    if (user.isEmpty())
        user = desktopThemeName().value_or(QString());
    // With no theme known the name is empty, theme() returns null and the chain starts at Adwaita.
    add(user, 0);
    add(QStringLiteral("Adwaita"), 0);
    add(QStringLiteral("hicolor"), 0);
    m_chain = chain;
}

QString XdgIconThemeLookup::findIcon(const QString &name, int size, int scale) const
{
    if (name.isEmpty())
        return {};
    // Size and scale play no part for an absolute path, so this comes before the size check.
    if (name.startsWith(u'/'))
        return QFileInfo(name).isFile() ? name : QString();
    if (name.contains(u'/') || size <= 0)
        return {};
    // A name given with a picture extension is looked up without it.
    QString stem = name;
    // "firefox.png" can thus find a theme's firefox.svg, while "org.gnome.Terminal" keeps its dots
    // because ".Terminal" is no picture extension.
    if (iconExtensionRank(name) >= 0)
        stem.chop(4);
    // Held to the end: lookup() may still fill a theme's index, and reload() may replace
    // m_folders.
    QMutexLocker lock(&m_mutex);
    buildChain();
    for (const QString &themeName : std::as_const(*m_chain))
        if (Theme *t = m_themes.value(themeName).get())
            if (QString path = t->lookup(stem, size, std::max(1, scale)); !path.isEmpty())
                return path;
    // These folders are not indexed; each call that gets this far checks the disk.
    for (const QString &folder : m_folders.unthemed) {
        // The name as given goes first, otherwise "foo.svg" would return foo.png where both exist.
        if (iconExtensionRank(name) >= 0 && QFileInfo(folder + u'/' + name).isFile())
            return folder + u'/' + name;
        for (const char *suffix : {".png", ".svg", ".xpm"})
            if (const QString path = folder + u'/' + stem + QLatin1String(suffix); QFileInfo(path).isFile())
                return path;
    }
    return {};
}

QStringList XdgIconThemeLookup::themeChain() const
{
    QMutexLocker lock(&m_mutex);
    buildChain();
    return *m_chain;
}

QStringList XdgIconThemeLookup::watchFolders() const
{
    QMutexLocker lock(&m_mutex);
    buildChain();
    QStringList out;
    const QString home = QDir::cleanPath(iconLookupHome());
    const auto watch = [&out, &home](const QString &path) {
        // A missing folder is seen through the folder above it (never the
        // home folder itself: that changes all the time), so its creation
        // is noticed.
        QString folder = QDir::cleanPath(path);
        // Goes up one level only. With "~/.local/share/icons" missing, "~/.local/share" is
        // watched; if that is missing too, nothing is added.
        if (!QFileInfo(folder).isDir())
            folder = QFileInfo(folder).path();
        if (QFileInfo(folder).isDir() && folder != QLatin1String("/") && folder != home && !out.contains(folder))
            out << folder;
    };
    for (const QString &base : m_folders.themeBases)
        watch(base);
    for (const QString &themeName : std::as_const(*m_chain))
        if (const Theme *t = m_themes.value(themeName).get())
            for (const QString &root : t->roots) {
                watch(root);
                for (const Theme::Directory &dir : t->directories)
                    if (dir.holdsApplications)
                        watch(root + u'/' + dir.path);
            }
    // A missing pixmaps folder is left out, with no parent in its place.
    for (const QString &folder : m_folders.unthemed)
        if (QFileInfo(folder).isDir() && !out.contains(folder))
            out << folder;
    return out;
}

// Must be called without m_mutex, since watchFolders() locks it and QMutex is not recursive by
// default. A folder's time moves when entries are added, removed or renamed, not when a file is
// rewritten in place.
QByteArray XdgIconThemeLookup::folderFingerprint() const
{
    QByteArray out;
    for (const QString &folder : watchFolders()) {
        struct stat st {};
        out += QFile::encodeName(folder);
        // A folder that vanished after being listed keeps its path without a time, which still
        // changes the result.
        if (::stat(QFile::encodeName(folder).constData(), &st) == 0)
            out += ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
                   + QByteArray::number(qint64(st.st_mtim.tv_nsec));
        out += '\n';
    }
    return out;
}

void XdgIconThemeLookup::reload()
{
    QMutexLocker lock(&m_mutex);
    if (m_followsEnvironment)
        m_folders = environmentFolders();
    m_themes.clear();
    m_chain.reset();
    // Counted after the old state is gone, still under the lock. generation() reads the atomic
    // without locking, so a caller can compare it cheaply with a remembered value.
    ++m_generation;
}
