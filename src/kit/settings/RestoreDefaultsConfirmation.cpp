/*
 * Opens a non-blocking warning box unless the caller's pointer still holds one, and runs the
 * caller's function when the destructive button is clicked.
 */
#include "kit/settings/RestoreDefaultsConfirmation.h"

#include <QMessageBox>
#include <QPushButton>

void askToRestoreDefaults(QPointer<QMessageBox> &box, QWidget *parent, const QString &question,
                          const QString &details, std::function<void()> restore)
{
    // A QPointer turns null when its object is destroyed, so once the closed box is deleted the
    // next call can ask again without any reset here.
    if (box)
        return;
    auto *sheet = new QMessageBox(QMessageBox::Warning, question, question, QMessageBox::NoButton, parent);
    sheet->setInformativeText(details);
    sheet->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    QPushButton *reset = sheet->addButton(QStringLiteral("恢复默认"), QMessageBox::DestructiveRole);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(sheet, &QMessageBox::buttonClicked, parent,
                     [reset, restore = std::move(restore)](QAbstractButton *button) {
                         if (button == reset)
                             restore();
                     });
    box = sheet;
    sheet->open();
}
