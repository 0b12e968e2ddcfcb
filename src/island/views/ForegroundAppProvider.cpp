/*
 * Turns changes of the active window into a prompt with an application's name, memory use and
 * icon. The window manager's signal only queues a later turn; that turn reads the front
 * application, drops our own windows and publishes the result through promptChanged. m_observing
 * links the two halves, since a turn queued before stop may run after it. The memory helpers are
 * static and answer "--" instead of failing.
 */
#include "island/views/ForegroundAppProvider.h"

#include "platform/linux/XdgIconThemeLookup.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>

#include <unistd.h>

#include "foundation/Scheduler.h"
#include "platform/FrontApplicationSource.h"
#include "platform/WindowManagerObserver.h"

namespace {
constexpr int iconPixels = 64;
}

ForegroundAppProvider::ForegroundAppProvider(const ForegroundAppSources &sources, QObject *parent)
    : QObject(parent)
    , m_sources(sources)
{
}

ForegroundAppProvider::~ForegroundAppProvider()
{
    // Fine also when start never ran: disconnecting a default-constructed connection only returns
    // false.
    disconnect(m_observer);
}

void ForegroundAppProvider::start()
{
    if (m_observing)
        return;
    // Without a window manager no connection is made, yet the provider still counts as observing.
    if (m_sources.windowManager)
        m_observer = connect(m_sources.windowManager, &WindowManagerObserver::activeApplicationChanged, this,
                             &ForegroundAppProvider::activationArrived);
    m_observing = true;
}

void ForegroundAppProvider::stop()
{
    disconnect(m_observer);
    m_observer = {};
    m_observing = false;
    m_prompt.reset();
    emit promptChanged(m_prompt);
}

void ForegroundAppProvider::activationArrived()
{
    // Read the new front application on the next turn, so that the window
    // manager has finished publishing the active window's properties.
    Scheduler::instance().nextTurn(this, [this] {
        // stop may have run since this turn was queued; publishing now would bring a prompt back
        // after the absent one.
        if (m_observing)
            updatePrompt();
    });
}

void ForegroundAppProvider::updatePrompt()
{
    const WindowManagerObserver *windowManager = m_sources.windowManager;
    if (!windowManager)
        return;
    const std::optional<qint64> pid = windowManager->frontApplicationProcessId();
    const qint64 ownPid = m_sources.ownProcessId ? m_sources.ownProcessId : QCoreApplication::applicationPid();
    if (pid && *pid == ownPid)
        return;
    // The observer may still report the window before ours (events not yet
    // handled when the active window changed twice): one of our windows in
    // front now prompts nothing either, not the application it covers.
    const FrontApplicationSource *front = m_sources.frontApplications;
    if (front && front->activeWindowIsOwn())
        return;
    // The process id and the application are looked up separately and one of them is enough:
    // without an id the memory reads "--", without an application the name falls back to a generic
    // word.
    const std::optional<FrontApplication> application = front ? front->frontApplication() : std::nullopt;
    // No window in front (the desktop itself) is no application.
    if (!pid && !application)
        return;

    ForegroundAppPrompt prompt;
    if (application && application->name && !application->name->isEmpty())
        prompt.appName = *application->name;
    else if (application && application->identifier && !application->identifier->isEmpty())
        prompt.appName = *application->identifier;
    else
        prompt.appName = QStringLiteral("应用");
    prompt.memoryText = pid ? memoryText(*pid, m_sources.procRoot) : QStringLiteral("--");
    prompt.icon = iconFor(application ? application->iconName : std::nullopt);
    if (prompt.icon.isNull() && front)
        prompt.icon = front->frontWindowIcon();
    // Stored before the signal, so a slot that calls prompt() sees the same value it was sent.
    m_prompt = std::move(prompt);
    emit promptChanged(m_prompt);
}

QImage ForegroundAppProvider::iconFor(const std::optional<QString> &iconName) const
{
    if (!iconName || iconName->isEmpty())
        return {};
    QIcon icon;
    // The icon entry may be a file path or a theme icon name; only a name goes through the theme
    // lookup.
    if (QFileInfo(*iconName).isAbsolute())
        icon = QIcon(*iconName);
    else if (const QString path = XdgIconThemeLookup::shared().findIcon(*iconName, iconPixels); !path.isEmpty())
        icon = QIcon(path);
    if (icon.isNull())
        return {};
    return icon.pixmap(iconPixels, iconPixels).toImage();
}

QString ForegroundAppProvider::formatMemory(quint64 residentBytes)
{
    constexpr quint64 gib = 1073741824ULL;
    if (residentBytes == 0)
        return QStringLiteral("--");
    // The limit is tested before rounding: one byte below 1 GiB prints "1024 MB", exactly 1 GiB
    // prints "1.0 GB".
    if (residentBytes < gib)
        return QString::asprintf("%.0f MB", double(residentBytes) / 1048576.0);
    return QString::asprintf("%.1f GB", double(residentBytes) / double(gib));
}

QString ForegroundAppProvider::memoryText(qint64 pid, const QString &procRoot)
{
    if (pid <= 0)
        return QStringLiteral("--");
    const QString root = procRoot.isEmpty() ? QStringLiteral("/proc") : procRoot;
    QFile file(QStringLiteral("%1/%2/statm").arg(root).arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("--");
    // "size resident shared text lib data dt", in pages.
    const QList<QByteArray> fields = file.read(256).simplified().split(' ');
    if (fields.size() < 2)
        return QStringLiteral("--");
    bool ok = false;
    const quint64 pages = fields.at(1).toULongLong(&ok);
    if (!ok)
        return QStringLiteral("--");
    const long pageSize = sysconf(_SC_PAGESIZE);
    // 25600 resident pages of 4096 bytes are 104857600 bytes, shown as "100 MB". The 4096 applies
    // only when sysconf gives no usable size.
    return formatMemory(pages * quint64(pageSize > 0 ? pageSize : 4096));
}
