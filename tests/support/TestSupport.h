#pragma once

#include <QImage>
#include <QString>

class QWidget;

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
// The widget's picture at its own device pixel ratio, drawn through one
// painter as the window system draws it. (QWidget::grab() paints a widget
// with a graphics effect inside another one through a second painter on the
// same image, which Qt reports as a painter fault that never happens on
// screen.)
QImage picture(QWidget *widget);
inline QImage picture(QWidget &widget) { return picture(&widget); }
} // namespace TestSupport
