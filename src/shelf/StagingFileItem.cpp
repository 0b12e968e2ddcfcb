/*
 * Turns what is known of a listed file into display text, an identity string and paths for other
 * code. No state is kept between calls apart from a locale and its lock. The two member functions
 * choose between id and nativePath by whether nativePath is empty.
 */
#include "shelf/StagingFileItem.h"

#include <QFile>
#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>

QString StagingFileItem::formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // Each division goes up one unit: 1572864 bytes become 1536.0, then 1.5, shown as "1.5 MB".
    double value = double(bytes) / 1024.0;
    if (bytes < 1048576)
        return QString::asprintf("%.1f KB", value);
    value /= 1024.0;
    if (bytes < 1073741824)
        return QString::asprintf("%.1f MB", value);
    value /= 1024.0;
    return QString::asprintf("%.1f GB", value);
}

QString StagingFileItem::formatDate(const QDateTime &date)
{
    static QMutex lock;
    static const QLocale locale(QStringLiteral("zh_CN"));
    QMutexLocker locker(&lock);
    return locale.toString(date.toLocalTime(), QStringLiteral("M/d HH:mm"));
}

QByteArray StagingFileItem::fileIdentity(const QByteArray &nativePath)
{
    struct statx st {};
    if (::statx(AT_FDCWD, nativePath.constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME | STATX_CTIME, &st)
        != 0)
        return {};
    return fileIdentity(st);
}

QByteArray StagingFileItem::fileIdentity(const struct statx &st)
{
    // The mask tells whether a birth time was reported. The fallback, ctime, also moves on a write
    // or chmod, and the identity with it.
    const struct statx_timestamp &born = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime;
    // Nanoseconds are not zero-padded: device 8:1, inode 42, 100 s and 5 ns give "8:1:42:100.5".
    return QByteArray::number(quint64(st.stx_dev_major)) + ':' + QByteArray::number(quint64(st.stx_dev_minor)) + ':'
           + QByteArray::number(quint64(st.stx_ino)) + ':' + QByteArray::number(qint64(born.tv_sec)) + '.'
           + QByteArray::number(quint64(born.tv_nsec));
}

QByteArray StagingFileItem::fileSystemPath() const
{
    return nativePath.isEmpty() ? QFile::encodeName(id) : nativePath;
}

QString StagingFileItem::openableLocation() const
{
    return nativePath.isEmpty() ? id : QString::fromLatin1(url.toEncoded());
}

QUrl StagingFileItem::urlForNativePath(const QByteArray &nativePath)
{
    if (nativePath.isValidUtf8())
        return QUrl::fromLocalFile(QString::fromUtf8(nativePath));
    // Unreserved bytes and "/" as they are, every other byte as %XX.
    return QUrl::fromEncoded("file://" + nativePath.toPercentEncoding("/"));
}

QByteArray StagingFileItem::nativePathOf(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // The fully encoded path is ASCII, so toLatin1 loses nothing, and the decoded bytes need not
    // be UTF-8.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}
