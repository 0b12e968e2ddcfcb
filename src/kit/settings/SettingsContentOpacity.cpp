/*
 * Reads and writes one opacity value in the widget environment; when the lookup yields no valid
 * value, content is painted fully opaque.
 */
#include "kit/settings/SettingsContentOpacity.h"

#include <QVariant>

#include "kit/KitEnvironment.h"

namespace SettingsEnvironment {

double contentOpacity(const QWidget *widget)
{
    const QVariant v = KitEnvironment::value(widget, contentOpacityKey);
    return v.isValid() ? v.toDouble() : 1.0;
}

void setContentOpacity(KitEnvironment &environment, double opacity)
{
    environment.setValue(contentOpacityKey, opacity);
}

} // namespace SettingsEnvironment
