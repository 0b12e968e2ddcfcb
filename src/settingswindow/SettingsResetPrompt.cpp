/*
 * Asks for confirmation before a reset, without blocking: the call returns while the box is still
 * open, and `reset` runs later if the destructive button is clicked.
 */
#include "settingswindow/SettingsResetPrompt.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/AlertTextLayout.h"

QMessageBox *openResetPrompt(QWidget *parent, const QString &question, const QString &detail,
                             std::function<void()> reset)
{
    auto *box = new QMessageBox(QMessageBox::Warning, question, question, QMessageBox::NoButton, parent);
    box->setInformativeText(detail);
    box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    QPushButton *confirm = box->addButton(QStringLiteral("恢复默认"), QMessageBox::DestructiveRole);
    AlertTextLayout::fit(*box);
    box->setWindowModality(Qt::WindowModal);
    // The box deletes itself once closed, so a caller that keeps the returned pointer needs a
    // QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // `parent` is the connection's context and must not be null.
    QObject::connect(box, &QMessageBox::buttonClicked, parent,
                     [confirm, reset = std::move(reset)](QAbstractButton *button) {
                         if (button == confirm)
                             reset();
                     });
    box->open();
    return box;
}
