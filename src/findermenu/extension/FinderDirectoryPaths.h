#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Path helpers of the file manager's menu module.
namespace FinderDirectoryPaths {

// Whether any non-empty path lies in (or is) one of the non-empty roots:
// compared as clean absolute paths with a "/" after the root (so "Work"
// does not cover "Workshop"), then again with symbolic links resolved.
bool isAnyPath(const QStringList &paths, const QStringList &roots);

// The paths "copy current path" copies: in the background of a folder its
// own path (else the selection); otherwise the selection (else the folder).
// Fresh values win over the ones remembered from the menu; every path is
// trimmed and empty ones are dropped.
QStringList resolvedPathsForCopy(bool isContainerContext, const std::optional<QString> &freshTargetedPath,
                                 const QStringList &freshSelectedPaths,
                                 const std::optional<QString> &cachedTargetedPath,
                                 const QStringList &cachedSelectedPaths);

} // namespace FinderDirectoryPaths
