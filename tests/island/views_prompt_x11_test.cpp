#include "pointer_x11_support.h"

#include "island/views/IslandRootView.h"
#include "island/views/IslandRootViewState.h"
#include "platform/FrontApplicationSource.h"
#include "platform/x11_test_support.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

namespace {

// The foreground-application prompt on the X server: windows of "other
// applications" (their own X connections) are activated, the island's real
// observer and desktop-entry lookup name them; every delay on the virtual clock.
class PromptX11Test : public IslandX11Fixture {
protected:
    IslandRootViewState &state() { return root().state(); }

    // A desktop entry for the test application in the isolated data folder.
    void installEntry()
    {
        const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
        ASSERT_FALSE(data.isEmpty());
        const QString applications = data + QStringLiteral("/applications");
        QDir().mkpath(applications);
        QImage icon(48, 48, QImage::Format_ARGB32);
        icon.fill(QColor(255, 140, 0));
        iconPath = data + QStringLiteral("/prompt-test-icon.png");
        ASSERT_TRUE(icon.save(iconPath));
        QFile entry(applications + QStringLiteral("/org.example.PromptTest.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Prompt Test\nName[zh_CN]=提示测试\n"
                    "Exec=prompt-test\nStartupWMClass=PromptTest\nIcon="
                    + iconPath.toUtf8() + "\n");
    }
    // The desktop's window manager and front application, handed to the
    // prompt as the application hands them.
    void startWithTheDesktopsSources()
    {
        windowManager = WindowManagerObserver::create();
        front = FrontApplicationSource::create();
        rootSources.foregroundApp.windowManager = windowManager.get();
        rootSources.foregroundApp.frontApplications = front.get();
        start();
    }
    void TearDown() override
    {
        if (!iconPath.isEmpty()) {
            const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
            QFile::remove(data + QStringLiteral("/applications/org.example.PromptTest.desktop"));
            QFile::remove(iconPath);
        }
        IslandX11Fixture::TearDown();
    }
    QString iconPath;
    std::unique_ptr<FrontApplicationSource> front;
};

bool activeIs(const x11test::ForeignWindow &window)
{
    return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0) == window.id();
}

TEST_F(PromptX11Test, ActivatingAnotherApplicationShowsItsNameAndIconThenLeaves)
{
    installEntry();
    startWithTheDesktopsSources();
    settings().general().setShowCustomCompactIcons(false);
    settings().general().setForegroundAppLinkEnabled(true);
    settings().general().setForegroundHoldDuration(2.0);
    ASSERT_TRUE(state().foregroundAppProvider().isObserving());

    x11test::ForeignWindow window(QRect(200, 300, 400, 300), 9191);
    window.setWindowClass("prompttest", "PromptTest");
    ASSERT_TRUE(x11test::waitFor([&] { return x11test::isManaged(window.id()); }));
    // Every activation the window manager reports starts the hold again (it
    // may report the window once more, going through "none", while focus
    // settles): the hold runs from the last one.
    double lastPublished = -1;
    QObject::connect(&state().foregroundAppProvider(), &ForegroundAppProvider::promptChanged, &root(),
                     [&](const std::optional<ForegroundAppPrompt> &p) {
                         if (p)
                             lastPublished = clock.now();
                     });
    window.activate();
    ASSERT_TRUE(x11test::waitFor([&] { return activeIs(window); }));
    ASSERT_TRUE(playUntil([this] { return state().foregroundPrompt().has_value(); }));
    const ForegroundAppPrompt prompt = *state().foregroundPrompt();
    const bool chinese = QLocale().name().startsWith(QLatin1String("zh"));
    EXPECT_EQ(prompt.appName, chinese ? QStringLiteral("提示测试") : QStringLiteral("Prompt Test"));
    EXPECT_EQ(prompt.memoryText, QStringLiteral("--")); // no such process
    EXPECT_FALSE(prompt.icon.isNull());
    EXPECT_EQ(vm().capsule().compactContentMode(), CompactCapsuleContentMode::status);
    play(0.6);
    const QImage named = screenshot(QStringLiteral("prompt-application-name.png"));
    // The orange icon is on the screen.
    int orange = 0;
    for (int y = 0; y < named.height(); ++y)
        for (int x = 0; x < named.width(); ++x) {
            const QRgb p = named.pixel(x, y);
            orange += qRed(p) > 200 && qGreen(p) > 100 && qGreen(p) < 180 && qBlue(p) < 60;
        }
    EXPECT_GT(orange, 50);

    settings().general().setForegroundAppPromptDisplayMode(ForegroundAppPromptDisplayMode::memoryUsage);
    play(0.1);
    screenshot(QStringLiteral("prompt-memory-usage.png"));

    // It leaves after the hold, and not before.
    const double hold = 2.0;
    ASSERT_GE(lastPublished, 0);
    play(lastPublished + hold - 0.1 - clock.now());
    EXPECT_TRUE(state().foregroundPrompt().has_value()) << "gone before the hold was over";
    ASSERT_TRUE(playUntil([&] { return clock.now() >= lastPublished + hold + 0.4; }, 10));
    EXPECT_FALSE(state().foregroundPrompt().has_value());
    EXPECT_EQ(vm().capsule().compactContentMode(), CompactCapsuleContentMode::camera);

    // A window of our own (the settings window, say) prompts nothing.
    QWidget own;
    own.setWindowTitle(QStringLiteral("Tarrowin settings"));
    own.setGeometry(300, 400, 400, 300);
    own.show();
    ASSERT_TRUE(x11test::waitFor([&] { return x11test::isManaged(own.winId()); }, TestSupport::eventBoundMs));
    x11test::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(own.winId())});
    ASSERT_TRUE(x11test::waitFor(
        [&] { return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0) == own.winId(); }, TestSupport::eventBoundMs));
    play(0.5);
    EXPECT_FALSE(state().foregroundPrompt().has_value());
}

} // namespace
