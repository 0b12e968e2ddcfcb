#pragma once

// PDFs as users hold them, written for a test: a document of thousands of
// pages, an encrypted one (by qpdf, as installed), and a stand-in for the
// PDF renderer's program that holds before drawing, as a slow disk or a
// crowded machine holds the real one.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <QCoreApplication>

#include <functional>

#include "foundation/Scheduler.h"
#include "support/TestSupport.h"

namespace TestSupport {

// `pages` pages of A4, each with a line of black text near its top, written
// straight as PDF text (thousands of pages in a fraction of a second).
inline bool writeLongPdf(const QString &path, int pages)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", {},
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        const int page = 4 + 2 * i;
        kids += QByteArray::number(page) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents "
                       + QByteArray::number(page + 1) + " 0 R >>";
        const QByteArray text = "BT /F1 40 Tf 50 750 Td (MMMM page " + QByteArray::number(i + 1) + ") Tj ET";
        objects << "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray table;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        table += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype start = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n" + table;
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(start) + "\n%%EOF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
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
// its file's path on standard input, waits (sleeping, using no processor time)
// until the file `gate` exists, then becomes `renderer` and draws. The
// test opens the gate by writing that file.
inline bool writeHeldRenderer(const QString &script, const QString &gate, const QString &renderer)
{
    const QByteArray text = "#!/bin/sh\nwhile [ ! -e '" + QFile::encodeName(gate) + "' ]; do sleep 0.05; done\nexec '"
                            + QFile::encodeName(renderer) + "' \"$@\"\n";
    writeFile(script, text);
    return QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Moves `clock` along with the real one until `condition` holds, as the
// user's time goes: the PDF renderer reads its processes' time as it goes.
inline bool followClockUntil(VirtualScheduler &clock, const std::function<bool()> &condition,
                             double frame = 1.0 / 60)
{
    return playUntil(
        condition,
        [&clock](double seconds) {
            clock.advance(seconds);
            QCoreApplication::processEvents();
        },
        0, frame);
}

} // namespace TestSupport
