// The folders the user authorised for the menu.

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "findermenu/FinderFileTemplateBuilder.h"
#include "findermenu/FinderMenuStore.h"
#include "findermenu/model/FinderNativePath.h"

namespace {

// Keeps the list of folders the menu may act in and finds the folder a request may work on. Adding
// or removing a folder changes the list, saves it and broadcasts the preferences. For a request,
// matchingAuthorizedFolders gathers the folders that may apply, by path text or by resolved path,
// and readyTarget then tests the actual target against each of them with links resolved. Both rely
// on the same prefix test, which compares whole path segments.
bool covers(const QString &folder, const QString &candidate)
{
    if (candidate == folder)
        return true;
    // The slash keeps the match on whole names: "/home/a" covers "/home/a/b" but not "/home/ab".
    // The root already ends in one, and a second would match nothing.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return candidate.startsWith(prefix);
}

// Paths here may hold bytes that are not UTF-8 (`FinderNativePath`): the
// file system is asked by their bytes.
QString canonical(const QString &path)
{
    // With a null buffer realpath allocates the result itself, hence the free below. It fails for
    // a path that does not exist, and callers must treat the empty string as "unknown", not as a
    // path.
    char *resolved = ::realpath(FinderNativePath::toNative(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString result = FinderNativePath::fromNative(QByteArray(resolved));
    ::free(resolved);
    return result;
}

// stat follows links, so a link to a directory counts as one.
bool isDirectory(const QString &path)
{
    struct stat st {};
    return ::stat(FinderNativePath::toNative(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// False stands for a missing chooser, a cancelled or empty choice, or a folder that
// authorizeFolder refused. Only the last of these shows a notice.
bool FinderMenuStore::promptToAuthorizeFolder(const std::optional<QString> &initialDirectory, const QString &title,
                                              const std::optional<QString> &reason, const QString &promptButtonTitle)
{
    if (!m_env.chooseFolder)
        return false;
    const QString message = reason.value_or(
        QStringLiteral("选择启用「文件管理器右键」菜单的目录（仅已授权目录及其子文件夹内会显示右键菜单）。"));
    const std::optional<QString> chosen =
        m_env.chooseFolder(title, message, promptButtonTitle, initialDirectory.value_or(QDir::homePath()));
    if (!chosen || chosen->isEmpty())
        return false;
    return authorizeFolder(*chosen);
}

bool FinderMenuStore::authorizeFolder(const QString &path)
{
    // Gives one spelling per folder, so the duplicate check below can compare text:
    // "/home/a/../b/" becomes "/home/b". Links are not resolved here.
    const QString std = QDir::cleanPath(path);
    const QString name = QFileInfo(std).fileName();
    if (!QDir::isAbsolutePath(std) || !QFileInfo(std).isDir()) {
        showNotice(QStringLiteral("无法为“") + name + QStringLiteral("”保存目录权限书签。"), true);
        return false;
    }
    // Authorising a folder again replaces its entry, which gets a new ID. The old ID then no
    // longer removes it.
    m_authorizedFolders.removeIf([&std](const FinderAuthorizedFolder &folder) { return folder.path == std; });
    m_authorizedFolders.append({QUuid::createUuid(), std, std.toUtf8()});
    // The C locale compares code points only: sort as English then.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    // Digits compare as numbers, so "/d/2" comes before "/d/10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(m_authorizedFolders.begin(), m_authorizedFolders.end(),
                     [&collator](const FinderAuthorizedFolder &a, const FinderAuthorizedFolder &b) {
                         return collator.compare(a.path, b.path) < 0;
                     });
    emit authorizedFoldersChanged();
    saveAuthorizedFolders();
    broadcastPreferencesToExtension();
    showNotice(QStringLiteral("已授权目录“") + name + QStringLiteral("”"), false);
    return true;
}

void FinderMenuStore::removeAuthorizedFolder(const QUuid &id)
{
    // An unknown ID emits no change, though the list is still saved and broadcast.
    if (m_authorizedFolders.removeIf([&id](const FinderAuthorizedFolder &folder) { return folder.id == id; }) > 0)
        emit authorizedFoldersChanged();
    saveAuthorizedFolders();
    broadcastPreferencesToExtension();
}

// The result follows the order of the request's candidates and, within each, goes from the longest
// folder path to the shortest. With "/a" and "/a/b" authorised, the candidate "/a/b/c" gives
// "/a/b", then "/a".
QList<FinderAuthorizedFolder> FinderMenuStore::matchingAuthorizedFolders(const FinderMenuActionRequest &request) const
{
    QList<FinderAuthorizedFolder> result;
    QSet<QUuid> appended;
    for (const QString &candidate : request.bookmarkLookupCandidates()) {
        const QString resolvedCandidate = canonical(candidate);
        QList<FinderAuthorizedFolder> covering;
        for (const FinderAuthorizedFolder &folder : m_authorizedFolders) {
            const QString folderPath = QDir::cleanPath(folder.path);
            bool isCovering = covers(folderPath, candidate);
            // Resolving covers a candidate reached through a link: with "/link" pointing to
            // "/data", "/link/x" matches the authorised "/data". It is skipped when the plain text
            // already matches.
            if (!isCovering && !resolvedCandidate.isEmpty()) {
                const QString resolvedFolder = canonical(folderPath);
                isCovering = !resolvedFolder.isEmpty() && covers(resolvedFolder, resolvedCandidate);
            }
            if (isCovering)
                covering.append(folder);
        }
        std::stable_sort(covering.begin(), covering.end(),
                         [](const FinderAuthorizedFolder &a, const FinderAuthorizedFolder &b) {
                             return a.path.size() > b.path.size();
                         });
        for (const FinderAuthorizedFolder &folder : std::as_const(covering)) {
            // A folder covering several candidates keeps its first, highest place.
            if (!appended.contains(folder.id)) {
                appended.insert(folder.id);
                result.append(folder);
            }
        }
    }
    return result;
}

// Tries the matching folders in order and returns the first target that passes every test. If none
// does, the same notice appears whether no folder matched or the target lacks the needed access.
std::optional<QString> FinderMenuStore::readyTarget(const FinderMenuActionRequest &request, Readiness readiness)
{
    for (const FinderAuthorizedFolder &folder : matchingAuthorizedFolders(request)) {
        const std::optional<QString> resolved = folder.resolve();
        if (!resolved)
            continue;
        const std::optional<QString> target = request.resolveTargetDirectory(
            [](const QString &path) { return isDirectory(path); }, [](const QString &) { return false; });
        // A relative path would be resolved against the process's working directory, so it is
        // refused.
        if (!target || !QDir::isAbsolutePath(*target))
            continue;
        // The folder must cover the target itself, every link resolved:
        // covering only a selected item is not enough.
        const QString resolvedTarget = canonical(*target);
        const QString resolvedFolder = canonical(*resolved);
        // With "/a" authorised and "/a/link" pointing to "/etc", the target resolves to "/etc" and
        // is rejected here.
        if (resolvedTarget.isEmpty() || resolvedFolder.isEmpty() || !covers(resolvedFolder, resolvedTarget)
            || !isDirectory(resolvedTarget))
            continue;
        const bool ready = readiness == Readiness::writable ? m_env.fileOperations->isWritable(resolvedTarget)
                                                            : m_env.fileOperations->isReadable(resolvedTarget);
        // The resolved path is returned, so callers work on the path that was tested and not on
        // the one requested.
        if (ready)
            return resolvedTarget;
    }
    showNotice(QString::fromUtf8(notAuthorizedMessage), true);
    return std::nullopt;
}
