#include "app/Application.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/filedata/UserFileReads.h"
#include "core/image/ImageDecodeBound.h"
#include "core/settings/IslandSettings.h"
#include "foundation/AppIdentity.h"
#include "foundation/FrameStats.h"
#include "foundation/MemoryBudget.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/QtTranslations.h"
#include "kit/Theme.h"
#include "kit/images/PdfPageRenderer.h"
#include "platform/ApplicationBus.h"
#include "platform/linux/DisplayServerSelection.h"
#include "platform/linux/InstanceSocket.h"
#include "platform/linux/OwnSessionBus.h"
#include "foundation/WorkThreads.h"

namespace {
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop.
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &byte, 1);
}
} // namespace

void installTerminationHandlers(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier]() {
        notifier->setEnabled(false);
        char byte;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

ApplicationLifecycle::ApplicationLifecycle(UserDefaults &defaults, IslandSettings &settings, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_settings(settings)
{
}

ApplicationLifecycle::~ApplicationLifecycle() = default;

void ApplicationLifecycle::didFinishLaunching()
{
    AppDiagnosticStore::installUncaughtExceptionHandler();
    // The store announces its changes on the thread that creates it first.
    AppDiagnosticStore::shared();

    // Every start: the system language list follows the language setting
    // and the keys of removed settings go.
    GeneralSettings::writeSystemLanguageList(m_defaults, m_settings.general().language());
    IslandSettings::removeObsoleteKeys(m_defaults);
}

void ApplicationLifecycle::willTerminate()
{
    if (m_didTerminate)
        return;
    m_didTerminate = true;
    m_defaults.flush();
}

namespace {
void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}
} // namespace

void applyApplicationIdentity()
{
    // No display name: on X11 Qt would append it to every window title
    // ("Tarrowin 设置 — Tarrowin"). Windows and alerts carry their own
    // titles, and the notifications name the application themselves.
    QApplication::setApplicationName(QString::fromLatin1(AppIdentity::applicationId));
    QApplication::setDesktopFileName(QString::fromLatin1(AppIdentity::applicationId));
    QApplication::setApplicationVersion(QStringLiteral(TARROWIN_VERSION));
}

int runTarrowin(int argc, char **argv)
{
    MemoryBudget::configureAllocator();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString program = QString::fromLocal8Bit(argc > 0 ? argv[0] : "tarrowin").section(QLatin1Char('/'), -1);
    const CommandLine commandLine = CommandLine::parse(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::help:
        print(stdout, CommandLine::usage(program));
        return 0;
    case CommandLine::Action::version:
        print(stdout, QStringLiteral("%1 %2\n").arg(QLatin1String(AppIdentity::displayName),
                                                     QStringLiteral(TARROWIN_VERSION)));
        return 0;
    case CommandLine::Action::error:
        print(stderr, QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, commandLine.error));
        return 2;
    case CommandLine::Action::run:
        break;
    }

    preferX11DisplayServer();
    if (const QString reason = displayUnavailableReason(arguments); !reason.isEmpty()) {
        print(stderr, QStringLiteral("%1: %2\n").arg(program, reason));
        return 1;
    }
    // One Tarrowin per user, settings folder and display, whatever bus each
    // start has: a later start hands its URLs (or a plain activation) to
    // the first and ends before it starts anything of its own, a bus
    // included. The first holds the name until it has ended.
    InstanceSocket instance(AppIdentity::configDirectory(), InstanceSocket::displayOf(arguments));
    if (handOverToRunningInstance(instance, commandLine.urls))
        return 0;
    // Without a session bus, one of our own, kept as long as we or what we
    // start may use it (declared before the application, so our hold on it
    // outlives every connection to it).
    QString busRefusal;
    const std::unique_ptr<OwnSessionBus> ownBus = OwnSessionBus::startIfMissing(&busRefusal);
    QApplication app(argc, argv);
    applyApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    installTerminationHandlers(app);
    FrameStats::initializeFromEnvironment();
    // Qt's own menus, tool tips and dialogs take the colour scheme from the
    // start: the island alone never asks the theme for a colour, and they
    // would keep Qt's light palette until a settings window was opened.
    Theme::instance();
    // Pictures decoded whole (a copied interlaced PNG, a large BMP) may take
    // as much as the program's own bound allows, not Qt's smaller default.
    ImageDecodeBound::applyToImageReader();

    // A second launch hands its URLs (or a plain activation) to the first.
    const QStringList launchURLs = commandLine.urls;
    const std::unique_ptr<ApplicationBus> bus = ApplicationBus::create();
    if (handOverToRunningInstance(*bus, launchURLs))
        return 0;

    UserDefaults &defaults = UserDefaults::standard();
    AppDelegate delegate(bus.get());
    ApplicationLifecycle lifecycle(defaults, delegate.islandWindowController().settings());
    // Qt's own dialogs and buttons speak the interface language.
    QtTranslations qtTranslations(delegate.islandWindowController().settings());
    delegate.applicationWillFinishLaunching(launchURLs);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &lifecycle, &ApplicationLifecycle::willTerminate);
    // The settings' start-up writes go to disk once the island is up and
    // its services have started: the disk never delays the first frame.
    QObject::connect(&delegate, &AppDelegate::servicesStarted, &lifecycle, &ApplicationLifecycle::didFinishLaunching,
                     Qt::SingleShotConnection);
    if (!busRefusal.isEmpty()) {
        // Said once, with the other start-up writes.
        QObject::connect(
            &delegate, &AppDelegate::servicesStarted, &lifecycle,
            [busRefusal] {
                AppDiagnosticStore::shared().record(QStringLiteral("会话总线"),
                                                    QStringLiteral("自己的会话总线无法启动：它的名称已被其他程序占用，"
                                                                   "现在启动的程序没有会话总线"),
                                                    QStringLiteral("名称 %1").arg(busRefusal),
                                                    Scheduler::instance().wallClock());
            },
            Qt::SingleShotConnection);
    }
    delegate.applicationDidFinishLaunching();
    // Hand-overs through the instance socket reach the delegate as those
    // of the bus do.
    QObject::connect(&instance, &ApplicationBus::openRequested, bus.get(), &ApplicationBus::openRequested);
    QObject::connect(&instance, &ApplicationBus::activateRequested, bus.get(), &ApplicationBus::activateRequested);
    instance.serve();

    const int code = app.exec();
    // Reads of the user's files are never waited for: none starts and none
    // delivers from here on, and one still waiting on a slow disk ends with
    // the process.
    UserFileReads::close();
    delegate.applicationWillTerminate();
    lifecycle.willTerminate();
    // Everything of our own is written now. Work on our threads that ends
    // at once (a file the user trashed a moment ago, a reminder saved) gets
    // a moment to finish; work still waiting on a disk that answers slowly
    // or never (a file dropped from a network mount still being copied, a
    // picture still being read, a page renderer that cannot open its file)
    // is not waited for: the process ends here, before anything that work
    // may still use goes.
    if (!quitFinishesInTime())
        endNow(code);
    // Answers nothing more, but holds the name until the process ends.
    instance.stopServing();
    return code;
}

bool quitFinishesInTime()
{
    QDeadlineTimer grace(quitGraceMilliseconds);
    const bool workDone = WorkThreads::pool().waitForDone(int(grace.remainingTime()))
                          && QThreadPool::globalInstance()->waitForDone(int(grace.remainingTime()));
    // A renderer's process killed at quit may still sit in a storage call
    // that no signal ends: destroying its object would wait for it.
    return workDone && UserFileReads::stillReading() == 0 && PdfPageRenderer::processesLeft() == 0;
}

void endNow(int code)
{
    // Only our own streams: flushing every stream would wait for the lock
    // of one a reading thread holds while it waits on a disk.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
