#pragma once

#include <QString>

namespace TestSupport {
// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME below
// `root` (with an empty Documents folder).
void isolateXdgFolders(const QString &root);
// Folder for files written for review by eye (screenshots, renderings):
// $TARROWIN_TEST_OUTPUT/<subfolder>, created when missing.
QString outputDirectory(const QString &subfolder);
// Reads a whole file (empty on failure).
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);
} // namespace TestSupport
