#include "platform/linux/X11FrontApplicationSource.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>

#include "platform/WindowIconData.h"
#include "platform/linux/X11Connection.h"

std::unique_ptr<FrontApplicationSource> FrontApplicationSource::create()
{
    return std::make_unique<X11FrontApplicationSource>();
}

namespace {

QByteArray stringProperty(xcb_window_t window, const char *name)
{
    xcb_connection_t *c = X11::connection();
    xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, window, X11::atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return {};
    QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

bool isOwnWindow(xcb_window_t window)
{
    const std::optional<quint32> pid = X11::cardinal(window, "_NET_WM_PID");
    return pid && qint64(*pid) == QCoreApplication::applicationPid();
}

// A window another application works in: a normal window or a dialog (or
// one without a type), not minimised. Panels, docks and the desktop never
// take the user's work.
bool isApplicationWindow(xcb_window_t window)
{
    const QList<xcb_atom_t> types = X11::atoms(window, "_NET_WM_WINDOW_TYPE");
    if (!types.isEmpty() && !types.contains(X11::atom("_NET_WM_WINDOW_TYPE_NORMAL"))
        && !types.contains(X11::atom("_NET_WM_WINDOW_TYPE_DIALOG")))
        return false;
    return !X11::atoms(window, "_NET_WM_STATE").contains(X11::atom("_NET_WM_STATE_HIDDEN"));
}

xcb_window_t activeWindow()
{
    return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0, XCB_WINDOW_NONE);
}

// The window of the application in front. Our own windows (the island is a
// panel that never takes the front from the application the user works in)
// pass it on to the application they cover: the highest window of another
// application, which is the one that was active last.
xcb_window_t frontWindow()
{
    if (!X11::isAvailable())
        return XCB_WINDOW_NONE;
    const xcb_window_t active = activeWindow();
    if (active == XCB_WINDOW_NONE || !isOwnWindow(active))
        return active;
    const QList<xcb_window_t> stacking = X11::windows(X11::rootWindow(), "_NET_CLIENT_LIST_STACKING");
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
        if (!isOwnWindow(*it) && isApplicationWindow(*it))
            return *it;
    }
    return XCB_WINDOW_NONE;
}

// Whether `owner` (a selection's owner, often a hidden window) belongs to
// the application of the top-level `window`: one X client, or one process
// by their _NET_WM_PID.
bool ofOneApplication(xcb_window_t owner, xcb_window_t window)
{
    if (X11::sameClient(owner, window))
        return true;
    const std::optional<quint32> ownerPid = X11::cardinal(owner, "_NET_WM_PID");
    return ownerPid && ownerPid == X11::cardinal(window, "_NET_WM_PID");
}

} // namespace

std::optional<FrontApplication> X11FrontApplicationSource::frontApplication() const
{
    return applicationOf(frontWindow());
}

std::optional<FrontApplication> X11FrontApplicationSource::clipboardOwnerApplication() const
{
    if (!X11::isAvailable())
        return frontApplication();
    const xcb_window_t owner = X11::selectionOwner("CLIPBOARD");
    const xcb_window_t front = frontWindow();
    if (owner == XCB_WINDOW_NONE || front == XCB_WINDOW_NONE || ofOneApplication(owner, front))
        return applicationOf(front);
    // Another client copied (a script's xclip while a terminal is in
    // front): named by a window of its own, if it shows one.
    const QList<xcb_window_t> clients = X11::windows(X11::rootWindow(), "_NET_CLIENT_LIST");
    for (const xcb_window_t window : clients) {
        if (ofOneApplication(owner, window) && !isOwnWindow(window))
            return applicationOf(window);
    }
    return std::nullopt;
}

std::optional<FrontApplication> X11FrontApplicationSource::applicationOf(xcb_window_t window) const
{
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    const QString gtkId = QString::fromUtf8(stringProperty(window, "_GTK_APPLICATION_ID"));
    const QList<QByteArray> wmClass = stringProperty(window, "WM_CLASS").split('\0');
    const QString instance = wmClass.size() > 0 ? QString::fromLatin1(wmClass.at(0)) : QString();
    const QString windowClass = wmClass.size() > 1 ? QString::fromLatin1(wmClass.at(1)) : QString();

    const DesktopEntryLookup::Entry *entry = nullptr;
    if (!gtkId.isEmpty())
        entry = m_index.byId(gtkId);
    if (!entry)
        entry = m_index.byWindowClass(windowClass);
    if (!entry)
        entry = m_index.byWindowClass(instance);
    if (!entry) {
        if (const std::optional<quint32> pid = X11::cardinal(window, "_NET_WM_PID"))
            entry = m_index.byExecutable(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(*pid)));
    }
    FrontApplication front;
    if (entry) {
        front.identifier = entry->id;
        front.name = entry->name;
        if (!entry->icon.isEmpty())
            front.iconName = entry->icon;
    } else if (!windowClass.isEmpty()) {
        front.name = windowClass;
    }
    if (!front.name && !front.identifier)
        return std::nullopt;
    return front;
}

bool X11FrontApplicationSource::activeWindowIsOwn() const
{
    if (!X11::isAvailable())
        return false;
    const xcb_window_t active = activeWindow();
    return active != XCB_WINDOW_NONE && isOwnWindow(active);
}

QImage X11FrontApplicationSource::frontWindowIcon() const
{
    const xcb_window_t window = frontWindow();
    if (window == XCB_WINDOW_NONE)
        return {};
    xcb_connection_t *c = X11::connection();
    // Room for a few icons up to 256 × 256; a longer list is cut, and the
    // parser never reads past what arrived.
    constexpr quint32 maxLongs = 4 * (2 + 256 * 256);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, X11::atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, maxLongs), nullptr);
    if (!reply)
        return {};
    QImage image;
    if (reply->format == 32 && reply->type == XCB_ATOM_CARDINAL) {
        const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        image = WindowIconData::parse(values, std::size_t(xcb_get_property_value_length(reply)) / 4);
    }
    std::free(reply);
    return image;
}
