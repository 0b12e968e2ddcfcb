#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// Asks, in a warning sheet modal to `parent`'s window, whether to restore
// defaults: `question` as the text, `details` below it, the buttons "取消"
// and "恢复默认"; `restore` runs once "恢复默认" is chosen. The box deletes
// itself when closed and is kept in `box`; while one is open, nothing more
// is asked.
void askToRestoreDefaults(QPointer<QMessageBox> &box, QWidget *parent, const QString &question,
                          const QString &details, std::function<void()> restore);
