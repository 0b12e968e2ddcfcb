#include "platform/linux/DisplayServerSelection.h"

#include <QtGlobal>

void preferX11DisplayServer()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}
