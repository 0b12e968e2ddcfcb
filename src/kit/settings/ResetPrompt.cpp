/*
 * Builds a two-button message box, recolours the confirming button, fits the text and opens the
 * box without blocking. The caller's function runs later, from the click signal.
 */
#include "kit/settings/ResetPrompt.h"

#include <QMessageBox>
#include <QPushButton>

#include "kit/AppColor.h"
#include "kit/Theme.h"
#include "platform/AlertTextLayout.h"

QMessageBox *openResetPrompt(QWidget *parent, const QString &question, const QString &detail,
                             std::function<void()> reset)
{
    auto *box = new QMessageBox(QMessageBox::Warning, question, question, QMessageBox::NoButton, parent);
    // Without this Qt guesses the format, and text that looks like markup would be rendered as
    // such.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(detail);
    QPushButton *cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    QPushButton *confirm = box->addButton(QStringLiteral("恢复默认"), QMessageBox::DestructiveRole);
    // The destructive choice says so in its colour, in the scheme the
    // message box is drawn in.
    QPalette palette = confirm->palette();
    const QColor destructive = AppColor::destructive().resolve(Theme::instance().colorScheme());
    // The disabled group keeps its own text colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, destructive);
    confirm->setPalette(palette);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    AlertTextLayout::fit(*box);
    box->setWindowModality(Qt::WindowModal);
    // The returned pointer is dangling once the box has closed and been deleted, so a caller that
    // keeps it needs a QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // `parent` is the context object: the connection ends with it, and it must not be null, or
    // connect() makes no connection.
    QObject::connect(box, &QMessageBox::buttonClicked, parent,
                     [confirm, reset = std::move(reset)](QAbstractButton *button) {
                         if (button == confirm)
                             reset();
                     });
    box->open();
    return box;
}
