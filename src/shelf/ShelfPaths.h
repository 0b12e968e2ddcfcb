#pragma once

#include <QString>

// Naming rules of the shelf.
namespace ShelfPaths {

// The n-th free-name candidate for `fileName` (n >= 2): "a.txt" -> "a (n).txt",
// "README" -> "README (n)", "x.tar.gz" -> "x.tar (n).gz".
QString numberedName(const QString &fileName, int n);

} // namespace ShelfPaths
