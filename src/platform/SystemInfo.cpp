#include "platform/SystemInfo.h"

#include <QSysInfo>

QString SystemInfo::operatingSystemVersionText()
{
    const QString pretty = QSysInfo::prettyProductName();
    if (!pretty.isEmpty())
        return pretty;
    return QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
}

QString SystemInfo::architectureText()
{
    return QSysInfo::currentCpuArchitecture();
}
