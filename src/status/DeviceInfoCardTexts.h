#pragma once

#include <QString>

// Fixed texts of the device information card.
namespace DeviceInfoCardTexts {

// The caption under the disk figures.
inline QString storageCaption()
{
    return QStringLiteral("系统存储空间");
}

} // namespace DeviceInfoCardTexts
