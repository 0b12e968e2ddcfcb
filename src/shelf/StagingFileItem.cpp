#include "shelf/StagingFileItem.h"

#include <QLocale>

QString StagingFileItem::formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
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
