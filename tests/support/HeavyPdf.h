#pragma once

// A one-page PDF that takes a renderer a long time to draw, as a map or a
// CAD drawing does: a few hundred thousand thin dashed lines (the dashes
// multiply the segments drawn). Written straight as PDF text in well under
// a second; drawing its page takes QtPdf tens of seconds at any size.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace TestSupport {

inline bool writeHeavyPdf(const QString &path, int lines = 300'000)
{
    QByteArray content;
    content.reserve(qsizetype(lines) * 24 + 64);
    content += "[0.5 0.5] 0 d\n0.2 w\n";
    for (int i = 0; i < lines; ++i) {
        const int x = (i * 37) % 600;
        const int y = (i * 91) % 800;
        content += QByteArray::number(x) + ' ' + QByteArray::number(y) + " m " + QByteArray::number(600 - x) + ' '
                   + QByteArray::number(800 - y) + " l S\n";
    }
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray table;
    int number = 0;
    for (const QByteArray &object : objects) {
        table += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(++number) + " 0 obj\n" + object + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n" + table + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

} // namespace TestSupport
