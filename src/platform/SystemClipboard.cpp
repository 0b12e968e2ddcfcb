#include "platform/SystemClipboard.h"

#include <QMimeData>
#include <QTextBoundaryFinder>

QStringList MimeDataClipboardReader::types()
{
    return m_data ? m_data->formats() : QStringList();
}

QByteArray MimeDataClipboardReader::data(const QString &type, qsizetype maxBytes, bool *isCut)
{
    QByteArray bytes = m_data ? m_data->data(type) : QByteArray();
    const bool cut = bytes.size() > maxBytes;
    if (cut)
        bytes.truncate(maxBytes);
    if (isCut)
        *isCut = cut;
    return bytes;
}

QString MimeDataClipboardReader::text(qsizetype maxCharacters, bool *isCut)
{
    if (isCut)
        *isCut = false;
    if (!m_data || !m_data->hasText())
        return {};
    return SystemClipboard::cutToCharacters(m_data->text(), maxCharacters, isCut);
}

QString SystemClipboard::cutToCharacters(QStringView text, qsizetype maxCharacters, bool *isCut)
{
    if (isCut)
        *isCut = false;
    // Each character holds at least one UTF-16 unit.
    if (text.size() <= maxCharacters)
        return text.toString();
    if (maxCharacters <= 0) {
        if (isCut)
            *isCut = !text.isEmpty();
        return {};
    }
    // Only a window that may hold the characters kept is examined; it grows
    // while the characters are longer than two units on average. A boundary
    // before the window's end is one of the whole text (a boundary depends
    // only on what precedes it and the unit after it).
    for (qsizetype window = 2 * maxCharacters + 2;; window *= 2) {
        const bool whole = window >= text.size();
        const qsizetype length = whole ? text.size() : window;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), length);
        qsizetype count = 0;
        while (finder.toNextBoundary() >= 0) {
            if (++count < maxCharacters)
                continue;
            const qsizetype end = finder.position();
            if (!whole && end >= length)
                break;
            if (isCut)
                *isCut = end < text.size();
            return text.left(end).toString();
        }
        if (whole)
            return text.toString();
    }
}
