#pragma once

// PDFs as users hold them, written for a test: a document of thousands of
// pages, an encrypted one (by qpdf, as installed), and a stand-in for the
// PDF renderer's program that holds before drawing, as a slow disk or a
// crowded machine holds the real one.

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QString>

#include "support/TestSupport.h"

namespace TestSupport {

// `pages` pages of A4, each with a line of black text near its top.
inline bool writeLongPdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    painter.setFont(QFont(QStringLiteral("sans"), 40));
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !writer.newPage())
            return false;
        painter.drawText(QRect(300, 300, 6000, 1500), QStringLiteral("MMMM page %1").arg(i + 1));
    }
    return painter.end();
}

// A copy of `plain` that opens only with the password "secret" (AES-256).
inline bool writeEncryptedPdf(const QString &plain, const QString &path)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("secret"),
                                        QStringLiteral("owner"), QStringLiteral("256"), QStringLiteral("--"),
                                        plain, path});
    return qpdf.waitForFinished(eventBoundMs) && qpdf.exitStatus() == QProcess::NormalExit && qpdf.exitCode() == 0;
}

// Writes at `script` a program that takes the renderer's command line and
// its file on standard input, waits (sleeping, using no processor time)
// until the file `gate` exists, then becomes `renderer` and draws. The
// test opens the gate by writing that file.
inline bool writeHeldRenderer(const QString &script, const QString &gate, const QString &renderer)
{
    const QByteArray text = "#!/bin/sh\nwhile [ ! -e '" + QFile::encodeName(gate) + "' ]; do sleep 0.05; done\nexec '"
                            + QFile::encodeName(renderer) + "' \"$@\"\n";
    writeFile(script, text);
    return QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace TestSupport
