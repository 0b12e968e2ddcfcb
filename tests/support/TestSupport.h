#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QImage;
class QMenu;

namespace TestSupport {
// How many times longer than on a machine of its own anything may take in
// this run: $TARROWIN_TEST_TIME_FACTOR (1 when unset or not a number of at
// least 1). scripts/test sets it for a machine whose cores other jobs share,
// and higher under the sanitizer. Every bound that ends a hung wait is
// stretched by it; nothing waits for the clock because of it.
double timeFactor();
// `ms` stretched by timeFactor().
int scaledMs(int ms);
// How long a test waits for an event it needs (a signal, a property, a frame
// drawn, a file written, another process's answer): a minute on a machine of
// its own (stretched by timeFactor()), which only a real fault reaches.
inline const int eventBoundMs = scaledMs(60'000);
// Handles events until `condition` holds, at most `boundMs`; true if it does.
bool waitFor(const std::function<bool()> &condition, int boundMs = eventBoundMs);
// Waits up to `boundMs` (-1: without a bound) until the program's thread
// pools have nothing queued or running: Qt's global pool and the program's
// own work threads (a task on one may queue more on the other). True when
// both are idle.
bool waitForBackgroundWork(int boundMs = -1);
// Moves a virtual clock frame by frame through `play` (which advances it by
// the seconds given and handles events) until `condition` holds: the first
// `limit` seconds at full speed; past them something real is late (another
// process, the X server, a thread) and the clock follows the real one, no
// faster, until eventBoundMs have passed. True if the condition holds.
bool playUntil(const std::function<bool()> &condition, const std::function<void(double)> &play, double limit,
               double frame = 1.0 / 60);

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME
// and XDG_RUNTIME_DIR below `root` (with an empty Documents folder).
void isolateXdgFolders(const QString &root);
// Folder for files written for review by eye (screenshots, renderings):
// $TARROWIN_TEST_OUTPUT/<subfolder>, created when missing.
QString outputDirectory(const QString &subfolder);
// Reads a whole file (empty on failure).
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);
// How far a piece stands out from what lies beneath it, from a picture with
// the piece and one without it: the greatest difference in lightness (0-255)
// between the two at a pixel inside `area` (the whole picture when empty)
// where they differ. 0 when the piece leaves no mark.
int inkContrast(const QImage &with, const QImage &without, const QRect &area = {});
// The ink contrast of the icon of `action` in `menu` as the menu draws it.
int menuIconContrast(QMenu &menu, QAction *action);
// The ids of this process's threads now (from /proc/self/task), to tell
// which threads a piece of work started and whether they are gone.
QStringList threadIds();
} // namespace TestSupport
