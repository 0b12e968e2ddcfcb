#include "platform/linux/DisplayServerSelection.h"

#include <QtGlobal>

namespace {
std::optional<QByteArray> g_original;
}

void preferX11DisplayServer()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        g_original = qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM") : QByteArray();
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

std::optional<QByteArray> originalQtPlatformOverride()
{
    return g_original;
}
