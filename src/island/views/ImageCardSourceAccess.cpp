/*
 * Turns a stored source into a list of picture paths and orders it for a slideshow. resolvePath
 * picks the path, imagePaths lists and sorts what lies there, and shuffled and nextPass only
 * reorder a list they are given. No state is kept between calls: the collator and random generator
 * are built anew in each call that needs them.
 */
#include "island/views/ImageCardSourceAccess.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

#include <sys/stat.h>

namespace ImageCardSourceAccess {

namespace {

// A name with no known extension gets the generic binary type, which fails the prefix test and is
// left out.
bool isImage(const QMimeDatabase &mimes, const QFileInfo &info)
{
    // By name only: the content is never opened here.
    const QMimeType type = mimes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith(QLatin1String("image/"));
}

bool isRegularFile(const QFileInfo &info)
{
    // QFileInfo::isFile() is true for FIFOs and devices too; a symbolic link
    // counts by its target.
    if (!info.exists())
        return false;
    struct stat buffer {};
    // stat() needs the name in the file system's encoding; it follows links, and a failure counts
    // as not regular.
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    if (::stat(native.constData(), &buffer) != 0)
        return false;
    return S_ISREG(buffer.st_mode);
}

// Names compared as the file manager does: runs of digits by value, the
// rest by the collator (the collator's own numeric mode needs ICU locale
// data that a "C" locale lacks).
int compareNames(const QCollator &collator, const QString &a, const QString &b)
{
    // Walks both names run by run, a run being all digits or all non-digits. For "img2" and
    // "img10" the runs "img" tie, then 2 comes before 10.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i].isDigit();
        const bool digitB = b[j].isDigit();
        qsizetype endA = i;
        while (endA < a.size() && a[endA].isDigit() == digitA)
            ++endA;
        qsizetype endB = j;
        while (endB < b.size() && b[endB].isDigit() == digitB)
            ++endB;
        int order = 0;
        if (digitA && digitB) {
            QStringView runA = QStringView(a).mid(i, endA - i);
            QStringView runB = QStringView(b).mid(j, endB - j);
            // Leading zeros are dropped down to one digit, so "007" equals "7" and "000" still
            // keeps a digit.
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.mid(1);
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // digit by digit. No conversion to an integer means no overflow on long runs.
            order = runA.size() != runB.size() ? (runA.size() < runB.size() ? -1 : 1) : runA.compare(runB);
        } else {
            order = collator.compare(QStringView(a).mid(i, endA - i), QStringView(b).mid(j, endB - j));
        }
        if (order != 0)
            return order;
        i = endA;
        j = endB;
    }
    // All shared runs tied: the name that ends first sorts first, and 0 means both ended.
    return (i < a.size()) - (j < b.size());
}

} // namespace

std::optional<QString> resolvePath(const QString &path, const QByteArray &bookmarkData)
{
    // A bookmark of nothing but whitespace counts as empty and falls through to the path. Neither
    // is checked for existence here.
    const QString bookmarked = QString::fromUtf8(bookmarkData).trimmed();
    if (!bookmarked.isEmpty())
        return bookmarked;
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QStringList imagePaths(const QString &source)
{
    const QFileInfo info(source);
    if (!info.exists())
        return {};
    const QMimeDatabase mimes;
    if (!info.isDir()) {
        if (isRegularFile(info) && isImage(mimes, info))
            return {info.absoluteFilePath()};
        return {};
    }
    QDir folder(info.absoluteFilePath());
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    QStringList names;
    names.reserve(entries.size());
    for (const QFileInfo &entry : entries) {
        // The stat call comes last, so it is made only for entries whose name already passed.
        if (entry.isHidden() || !isImage(mimes, entry) || !isRegularFile(entry))
            continue;
        names.append(entry.fileName());
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        return compareNames(collator, a, b) < 0;
    });
    QStringList paths;
    paths.reserve(names.size());
    for (const QString &name : std::as_const(names))
        paths.append(folder.absoluteFilePath(name));
    return paths;
}

QStringList shuffled(QStringList paths)
{
    if (paths.size() < 2)
        return paths;
    std::random_device device;
    std::mt19937 generator(device());
    std::shuffle(paths.begin(), paths.end(), generator);
    return paths;
}

QStringList nextPass(QStringList paths, const QString &current)
{
    paths = shuffled(std::move(paths));
    // Swapping is enough because the paths are distinct: with C showing, a shuffle to C, A, B
    // becomes A, C, B. A single picture simply repeats.
    if (paths.size() >= 2 && paths.first() == current)
        paths.swapItemsAt(0, 1);
    return paths;
}

} // namespace ImageCardSourceAccess
