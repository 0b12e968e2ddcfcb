#pragma once

#include "launcher/ApplicationItem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

// Reading the application folders into launcher items. Everything here
// works on copies and is safe off the main thread.
namespace ApplicationScan {
QStringList applicationDirectories();
// One candidate per identity for one folder (the preference rule inside
// the folder); the rank comes from the folder that really holds the
// entry among `priorities`.
QList<ApplicationCandidate> scanDirectory(const QString &folder, const QStringList &priorities,
                                          const std::function<bool()> &isCancelled = {});
// Whether `candidate` replaces `kept` under the preference rule.
bool prefers(const ApplicationCandidate &candidate, const ApplicationCandidate &kept);
// Numeric version comparison: digit runs compared as numbers.
int compareVersions(const QString &a, const QString &b);
QString displayName(const DesktopEntry &entry, const QStringList &localeCandidates);
QString phoneticSortName(const QString &name);
// Merges the per-folder candidates, reuses displayed items of folders
// that were not rescanned and builds the rest (without icons), sorted by
// name. Empty when cancelled.
QList<ApplicationItem> makeItems(const QHash<QString, QList<ApplicationCandidate>> &indexed,
                                 const QStringList &directories, const QSet<QString> &dirty,
                                 const QHash<QString, ApplicationItem> &displayed,
                                 const std::function<bool()> &isCancelled = {});
// Name order: QCollator, numeric and case-insensitive; equal names by id.
bool nameLess(const ApplicationItem &a, const ApplicationItem &b);
// The localised natural comparison of two texts (digit runs by value).
int compareText(const QString &a, const QString &b);
} // namespace ApplicationScan
