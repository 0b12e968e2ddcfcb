/*
 * Moves plain text to and from the CLIPBOARD selection, and supplies the process-wide pasteboard:
 * a Qt one built on first use, unless another is installed.
 */
#include "platform/linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

void QtPasteboard::setText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear(QClipboard::Clipboard);
        clipboard->setText(text, QClipboard::Clipboard);
    }
}

QString QtPasteboard::text() const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        return clipboard->text(QClipboard::Clipboard);
    return {};
}

namespace {
Pasteboard *installedPasteboard = nullptr;
} // namespace

Pasteboard &Pasteboard::general()
{
    if (installedPasteboard)
        return *installedPasteboard;
    static QtPasteboard qt;
    return qt;
}

void Pasteboard::setGeneral(Pasteboard *pasteboard)
{
    // Ownership stays with the caller; null brings the Qt pasteboard back.
    installedPasteboard = pasteboard;
}
