#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Shows a file or folder selected in the desktop's file manager:
// org.freedesktop.FileManager1.ShowItems on the session bus, else the
// folder that holds it opened. `done(true)` when the file manager took the
// request, `done(false)` when the folder was opened instead. Asynchronous;
// `done` runs on the main thread (it may be empty).
namespace FileManagerReveal {
void showItem(const QString &path, std::function<void(bool shownByFileManager)> done = {});
// The same for a path given by its bytes (a name need not be UTF-8): the
// file manager gets the exact bytes, percent-encoded in the file URI.
void showNativeItem(const QByteArray &nativePath, std::function<void(bool shownByFileManager)> done = {});
} // namespace FileManagerReveal
