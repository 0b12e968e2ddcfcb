/*
 * Steers Qt towards X11 when both display servers are on offer, and explains why a graphical start
 * would fail. The override works through QT_QPA_PLATFORM, so it must be made before the
 * QGuiApplication is constructed. The check reads the same variable, so after an override it tests
 * X11 unless the command line names another platform. An empty reason means that no obstacle was
 * found.
 */
#include "platform/linux/DisplayServerSelection.h"

#include <QtGlobal>

namespace {
// No value means nothing was overridden; an empty array means the variable was unset or empty
// before.
std::optional<QByteArray> g_original;
}
#include <xcb/xcb.h>

void preferX11DisplayServer()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        // Saved before the overwrite; a second call would record "xcb" as the original.
        g_original = qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM") : QByteArray();
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

std::optional<QByteArray> originalQtPlatformOverride()
{
    return g_original;
}

namespace {

// The value after `-name` or `--name` on the command line, if given.
QString optionValue(const QStringList &arguments, const QString &name)
{
    // Stops one short of the end, since an option in last place has no value.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1Char('-') + name || argument == QLatin1String("--") + name)
            return arguments.at(i + 1);
    }
    return QString();
}

} // namespace

QString displayUnavailableReason(const QStringList &arguments)
{
    QString platforms = optionValue(arguments, QStringLiteral("platform"));
    if (platforms.isEmpty())
        platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Without a stated platform either server will do. A list such as "wayland;xcb" also sets both
    // flags, and "xcb:option" counts as "xcb".
    bool wantsX11 = platforms.isEmpty();
    bool wantsWayland = platforms.isEmpty();
    for (const QString &entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        if (name == QLatin1String("xcb"))
            wantsX11 = true;
        else if (name.startsWith(QLatin1String("wayland")))
            wantsWayland = true;
        else
            return QString(); // offscreen, vnc, eglfs …: Qt needs no display server here
    }
    if (wantsWayland && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QString();
    if (!wantsX11)
        return QStringLiteral("no Wayland display (WAYLAND_DISPLAY is not set)");

    QString display = optionValue(arguments, QStringLiteral("display"));
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("no display (DISPLAY is not set); run it inside a desktop session");
    // xcb_connect() returns an object even on failure, so the error has to be queried, and before
    // the disconnect that frees it.
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool failed = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (failed)
        return QStringLiteral("cannot open the display %1").arg(display);
    return QString();
}
