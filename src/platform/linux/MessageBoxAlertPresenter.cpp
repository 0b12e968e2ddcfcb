/*
 * Shows alerts and confirmations as Qt message boxes stacked with the island panel's layer. A box
 * gets its texts and buttons first, then AlertTextLayout::fit, then elevateAboveIsland, and only
 * then exec() or open(): the fit measures texts already set, and the elevation must hook the
 * native window before it is shown. The exec() paths keep the box on the stack and report the
 * clicked button, while present() returns a weak handle to a box that deletes itself. Elevated
 * dialogs stay in a shared list so that raiseElevatedDialogs can lift them again.
 */
#include "platform/AlertPresenter.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include "foundation/AppIdentity.h"
#include "platform/AlertTextLayout.h"
#include "platform/DestructiveAlertButton.h"
#include "platform/IslandPanelWindow.h"
#include "platform/linux/X11Connection.h"

namespace {

class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    void runModal(const AlertContent &alert) override { runModalChoice(alert); }

    // Blocks in a nested event loop until the box closes, and returns true only for the main
    // button.
    bool runModalChoice(const AlertContent &alert) override
    {
        QMessageBox box(alert.style == AlertContent::Style::warning ? QMessageBox::Warning : QMessageBox::Information,
                        QString(), alert.messageText, QMessageBox::NoButton);
        box.setWindowTitle(QString::fromLatin1(AppIdentity::displayName));
        box.setInformativeText(alert.informativeText);
        QPushButton *button = box.addButton(alert.buttonTitle, QMessageBox::AcceptRole);
        QPushButton *alternate = nullptr;
        if (!alert.alternateButtonTitle.isEmpty())
            alternate = box.addButton(alert.alternateButtonTitle, QMessageBox::RejectRole);
        box.setDefaultButton(button);
        // With two buttons Escape means the alternate one and the result is false; with a single
        // button Escape counts as pressing it, so the result is true.
        box.setEscapeButton(alternate ? alternate : button);
        AlertTextLayout::fit(box);
        elevateAboveIsland(&box);
        box.exec();
        return box.clickedButton() == button;
    }
};

// A message box shown with open(): modal, without a loop of its own.
class OpenMessageBoxAlert final : public PresentedAlert {
public:
    explicit OpenMessageBoxAlert(QMessageBox *box) : m_box(box) {}
    void setContent(const AlertContent &alert) override
    {
        // The box deletes itself when closed, which clears the pointer, so an update that comes
        // late is dropped.
        if (!m_box)
            return;
        m_box->setText(alert.messageText);
        m_box->setInformativeText(alert.informativeText);
        AlertTextLayout::fit(*m_box);
    }
    bool isShown() const override { return m_box && m_box->isVisible(); }

private:
    QPointer<QMessageBox> m_box;
};

// Weak pointers, because the list owns none of the dialogs: some live on the stack and others
// delete themselves. An entry turns null when its dialog dies and is pruned at the next use of the
// list.
QList<QPointer<QWidget>> &elevatedDialogs()
{
    static QList<QPointer<QWidget>> dialogs;
    return dialogs;
}

// A line kept whole: Latin only, not a sentence.
bool isWholeLine(const QString &line)
{
    // Blank lines leave here, so back() below has a character to read.
    if (line.trimmed().isEmpty())
        return false;
    // One character from U+0250 up is enough to let the line wrap, and that includes typographic
    // marks such as the ellipsis U+2026.
    for (const QChar c : line) {
        if (c.unicode() >= 0x250)
            return false;
    }
    // "Version 1.2" is kept whole, while "Try again." ends like a sentence and may wrap.
    static const QString sentenceEnds = QStringLiteral(".!?:;,");
    return !sentenceEnds.contains(line.trimmed().back());
}

} // namespace

// Widens the text column so that whole lines are not broken. It can run again after the texts
// change, since each run computes the widths afresh and replaces the earlier minimums.
void AlertTextLayout::fit(QMessageBox &box)
{
    // These are the object names Qt gives its own labels. The informative label exists only once
    // informative text has been set, hence the null checks and the need to set the texts before
    // fitting.
    auto *title = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    int width = minimumTextWidth;
    if (informative) {
        const QFontMetrics metrics(informative->font());
        for (const QString &line : box.informativeText().split(QLatin1Char('\n'))) {
            if (isWholeLine(line))
                width = std::max(width, metrics.horizontalAdvance(line) + 2 * informative->margin() + 1);
        }
    }
    // The message box wraps its title only past this width; a narrower title
    // is laid out on one line, so the column must hold it whole (a minimum
    // width set here replaces the one the title would ask for).
    int titleWidth = 0, wrapWidth = 500;
    // On a screen 800 wide both limits become 400, though the column never goes below
    // minimumTextWidth; on one 1920 wide the column may reach 960 and the title limit stays 500.
    if (const QScreen *screen = box.screen()) {
        width = std::min(width, std::max(minimumTextWidth, screen->availableGeometry().width() / 2));
        wrapWidth = std::min(wrapWidth, screen->availableGeometry().width() / 2);
    }
    if (title) {
        const QFontMetrics metrics(title->font());
        for (const QString &line : box.text().split(QLatin1Char('\n')))
            titleWidth = std::max(titleWidth, metrics.horizontalAdvance(line) + 2 * title->margin() + 1);
        // With a column of 300, a title measuring 420 gets 420, and one measuring 620 gets 500 and
        // wraps.
        title->setMinimumWidth(std::max(width, std::min(titleWidth, wrapWidth)));
    }
    if (informative)
        informative->setMinimumWidth(width);
}

// Cancel is both the default and the Escape button, so Return or closing the window gives false;
// only a click on the confirming button gives true.
bool AlertPresenter::runConfirmation(const ConfirmationContent &question)
{
    QMessageBox box(QMessageBox::Warning, QString(), question.messageText, QMessageBox::NoButton);
    box.setWindowTitle(QString::fromLatin1(AppIdentity::displayName));
    box.setInformativeText(question.informativeText);
    QPushButton *cancel = box.addButton(question.cancelTitle, QMessageBox::RejectRole);
    QAbstractButton *confirm = nullptr;
    if (question.destructive) {
        // Created without a parent because addButton hands its ownership to the box.
        confirm = new DestructiveAlertButton(question.confirmTitle);
        box.addButton(confirm, QMessageBox::DestructiveRole);
    } else {
        confirm = box.addButton(question.confirmTitle, QMessageBox::AcceptRole);
    }
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    AlertTextLayout::fit(box);
    elevateAboveIsland(&box);
    box.exec();
    return box.clickedButton() == confirm;
}

std::shared_ptr<PresentedAlert> AlertPresenter::present(const AlertContent &alert, std::function<void()> dismissed)
{
    auto *box = new QMessageBox(alert.style == AlertContent::Style::warning ? QMessageBox::Warning
                                                                            : QMessageBox::Information,
                                QString(), alert.messageText, QMessageBox::NoButton);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QString::fromLatin1(AppIdentity::displayName));
    box->setInformativeText(alert.informativeText);
    QPushButton *button = box->addButton(alert.buttonTitle, QMessageBox::AcceptRole);
    QPushButton *alternate = nullptr;
    if (!alert.alternateButtonTitle.isEmpty())
        alternate = box->addButton(alert.alternateButtonTitle, QMessageBox::RejectRole);
    box->setDefaultButton(button);
    box->setEscapeButton(alternate ? alternate : button);
    AlertTextLayout::fit(*box);
    elevateAboveIsland(box);
    // Runs for whichever button closes the box, and the callback is not told which one it was.
    QObject::connect(box, &QDialog::finished, box, [dismissed = std::move(dismissed)] {
        if (dismissed)
            dismissed();
    });
    box->open();
    // The handle does not own the box: dropping it leaves the alert on screen.
    return std::make_shared<OpenMessageBoxAlert>(box);
}

std::unique_ptr<AlertPresenter> AlertPresenter::create()
{
    return std::make_unique<MessageBoxAlertPresenter>();
}

void AlertPresenter::elevateAboveIsland(QWidget *dialog)
{
    // Same stacking layer as the island; being mapped and activated after it
    // puts the dialog on top of it.
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Forces the native window into being, without which windowHandle() below would be null. The
    // window flag is set earlier because changing it can recreate that window.
    dialog->winId();
    elevatedDialogs().removeAll(nullptr);
    elevatedDialogs().append(dialog);
    if (X11::isAvailable()) {
        const xcb_window_t window = xcb_window_t(dialog->winId());
        X11::setAtoms(window, "_NET_WM_WINDOW_TYPE", {X11::atom("_NET_WM_WINDOW_TYPE_DIALOG")});
    }
    // Raising has an effect only on a shown window, so it waits for the window to become visible,
    // and happens again each time it is shown.
    QObject::connect(dialog->windowHandle(), &QWindow::visibleChanged, dialog, [dialog](bool visible) {
        if (!visible)
            return;
        dialog->raise();
        dialog->activateWindow();
    });
}

void AlertPresenter::raiseElevatedDialogs()
{
    // Pruning first means that the loop meets no null pointer. Dialogs are raised in the order
    // they were elevated, so the latest visible one ends on top.
    elevatedDialogs().removeAll(nullptr);
    for (const QPointer<QWidget> &dialog : std::as_const(elevatedDialogs())) {
        if (dialog->isVisible())
            dialog->raise();
    }
}
