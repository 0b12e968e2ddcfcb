#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// Asks before a settings page goes back to its defaults: a window-modal
// warning over `parent` titled and headed `question`, with `detail` below
// and the buttons "取消" (the default, also on Escape) and "恢复默认", whose
// text is in the destructive colour; `reset` runs on the latter. The box is
// open when this returns and deletes itself once closed.
QMessageBox *openResetPrompt(QWidget *parent, const QString &question, const QString &detail,
                             std::function<void()> reset);
