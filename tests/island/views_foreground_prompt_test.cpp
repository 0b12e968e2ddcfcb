/*
 * Tests the prompt that names the application just brought to the front, from the window manager's
 * signal to the capsule opening and closing around it. Fakes supply the active process, the front
 * application and a temporary proc folder; the provider turns them into a prompt, and the root
 * view state times its reveal, hold and removal on the test clock. Animations meant for the shell
 * are recorded rather than played. The last tests need no fixture: they check the memory text and
 * the parsing of window icon data.
 */
#include "island/geometry/IslandDesignTokens.h"
#include "island/view_model_support.h"
#include "island/views/IslandRootViewState.h"
#include "platform/WindowIconData.h"
#include "platform/testing/FakeAudioOutputMute.h"
#include "platform/testing/FakeFrontApplicationSource.h"
#include "platform/testing/FakePowerSource.h"
#include "platform/testing/FakeWindowManagerObserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

using Mode = CompactCapsuleContentMode;

namespace {

// An invented process id, given to the provider as our own, so a test can bring "us" to the front
// without using the real one.
constexpr qint64 ownPid = 4242;

class ForegroundPromptTest : public ViewModelFixture {
public:
    // Both settings are in place before the model and state are built, so the provider observes
    // from the start. The sources hold addresses of this fixture's fakes, which must outlive the
    // state.
    ForegroundPromptTest()
    {
        settings->general().setShowCustomCompactIcons(false);
        settings->general().setForegroundAppLinkEnabled(true);
        make(true);
        IslandRootViewSources sources;
        sources.powerSource = &power;
        sources.outputMute = &mute;
        sources.foregroundApp.windowManager = &windowManager;
        sources.foregroundApp.frontApplications = &front;
        sources.foregroundApp.procRoot = proc.path();
        sources.foregroundApp.ownProcessId = ownPid;
        state = std::make_unique<IslandRootViewState>(vm(), *settings, IslandRootViewSamples(), std::nullopt, sources);
        // Stands where the view would animate the capsule. It has to call changes(), since that is
        // what alters the capsule; recording alone would leave the content mode as it was.
        state->animateCapsuleChange = [this](const Animation &animation, const std::function<void()> &changes) {
            shellAnimations.push_back(animation);
            changes();
        };
        state->show();
    }
    // The state goes first because its callback writes to shellAnimations, which is declared after
    // it and would otherwise be destroyed before it.
    ~ForegroundPromptTest() override { state.reset(); }

    // Returns void because ASSERT_TRUE leaves only the current function with a plain return. The
    // file is flushed and closed when it goes out of scope.
    void writeStatm(qint64 pid, const QByteArray &text)
    {
        QDir(proc.path()).mkpath(QString::number(pid));
        QFile file(proc.filePath(QStringLiteral("%1/statm").arg(pid)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Brings process `pid` named `name` to the front; the provider reads it
    // on the next turn.
    void activate(qint64 pid, const QString &name)
    {
        FrontApplication application;
        application.name = name;
        front.front = application;
        // The front application is set before this call because the provider's read is deferred;
        // runPending() then lets that read happen without moving time on.
        windowManager.activate(pid);
        clock.runPending();
    }

    QString shownName() const
    {
        // An empty string stands for no prompt, so callers can compare names without checking
        // first.
        return state->foregroundPrompt() ? state->foregroundPrompt()->appName : QString();
    }

    FakePowerSource power;
    FakeAudioOutputMute mute;
    FakeWindowManagerObserver windowManager;
    FakeFrontApplicationSource front;
    QTemporaryDir proc;
    std::unique_ptr<IslandRootViewState> state;
    std::vector<Animation> shellAnimations;
};

TEST_F(ForegroundPromptTest, APromptRevealsHoldsAndDismissesOnTheClock)
{
    ASSERT_TRUE(state->foregroundAppProvider().isObserving());
    ASSERT_EQ(vm().capsule().compactContentMode(), Mode::camera);
    // Taken before the activation, so every time below counts from the moment the prompt is
    // stored.
    const double t0 = now();
    activate(100, QStringLiteral("文本编辑器"));

    // 0: stored, content hidden, the capsule opens for it.
    EXPECT_EQ(shownName(), QStringLiteral("文本编辑器"));
    EXPECT_EQ(state->foregroundPromptRevealTarget(), 0);
    EXPECT_EQ(vm().capsule().compactContentMode(), Mode::status);
    // Stops the test if nothing was recorded, since back() on an empty vector is undefined.
    ASSERT_EQ(shellAnimations.size(), 1u);
    EXPECT_EQ(shellAnimations.back(), IslandDesignTokens::foregroundPromptShellOpenAnimation());

    advanceTo(t0 + 0.05);
    EXPECT_EQ(state->foregroundPromptRevealTarget(), 0);
    // Together with the check at 0.05 this brackets the short wait between storing the prompt and
    // revealing it.
    advanceTo(t0 + 0.056);
    EXPECT_EQ(state->foregroundPromptRevealTarget(), 1);
    advanceTo(t0 + 0.5);
    EXPECT_DOUBLE_EQ(state->foregroundPromptRevealProgress(), 1);

    // hold (1.0 by default): the content fades out.
    advanceTo(t0 + 0.999);
    EXPECT_EQ(state->foregroundPromptRevealTarget(), 1);
    advanceTo(t0 + 1.001);
    EXPECT_EQ(state->foregroundPromptRevealTarget(), 0);
    // A reveal target of 0 only starts the fade. The prompt itself has to stay, or there would be
    // nothing left to fade.
    EXPECT_TRUE(state->foregroundPrompt().has_value());

    // hold + 0.11: removed, the capsule closes with the prompt's animation.
    advanceTo(t0 + 1.105);
    EXPECT_TRUE(state->foregroundPrompt().has_value());
    // Removal is due at 1.0 + 0.11 = 1.11, so 1.105 and 1.115 sit just before and after it.
    advanceTo(t0 + 1.115);
    EXPECT_FALSE(state->foregroundPrompt().has_value());
    EXPECT_EQ(vm().capsule().compactContentMode(), Mode::camera);
    ASSERT_EQ(shellAnimations.size(), 2u);
    EXPECT_EQ(shellAnimations.back(), IslandDesignTokens::foregroundPromptShellCloseAnimation());
}

TEST_F(ForegroundPromptTest, ASecondActivationReplacesThePromptAndHoldsAgain)
{
    const double t0 = now();
    activate(100, QStringLiteral("Files"));
    advanceTo(t0 + 0.3);
    activate(200, QStringLiteral("Terminal"));
    EXPECT_EQ(shownName(), QStringLiteral("Terminal"));
    // No second open of the shell.
    EXPECT_EQ(shellAnimations.size(), 1u);
    // The first prompt alone would have been gone at 1.11. Still being here at 1.35 shows the hold
    // restarted at 0.3; the new removal is due at 0.3 + 1.11 = 1.41, before the check at 1.42.
    advanceTo(t0 + 0.3 + 1.05);
    EXPECT_TRUE(state->foregroundPrompt().has_value());
    advanceTo(t0 + 0.3 + 1.12);
    EXPECT_FALSE(state->foregroundPrompt().has_value());
}

TEST_F(ForegroundPromptTest, APromptDuringTheFadeOutComesBackFullyShown)
{
    const double t0 = now();
    activate(100, QStringLiteral("Files"));
    // 1.05 falls between the start of the fade at 1.0 and the removal at 1.11.
    advanceTo(t0 + 1.05); // dismissing
    ASSERT_EQ(state->foregroundPromptRevealTarget(), 0);
    activate(100, QStringLiteral("Files")); // the same application again still prompts
    EXPECT_EQ(state->foregroundPromptRevealTarget(), 1);
    // 1.95 is well past the old removal at 1.11, so that one must have been cancelled. The new one
    // is due at 1.05 + 1.11 = 2.16, before the last check at 2.25.
    advanceTo(t0 + 1.05 + 0.9);
    EXPECT_TRUE(state->foregroundPrompt().has_value());
    advanceTo(t0 + 1.05 + 1.2);
    EXPECT_FALSE(state->foregroundPrompt().has_value());
}

TEST_F(ForegroundPromptTest, TheHoldIsKeptWithinHalfASecondAndTwoSeconds)
{
    struct Case {
        double setting;
        double hold;
    };
    // One value below the range, one above it and one inside: 0.2 becomes 0.5, 5 becomes 2.0 and
    // 1.5 stays. Each round ends with the prompt gone, so the next starts from a closed capsule.
    for (const Case c : {Case{0.2, 0.5}, Case{5, 2.0}, Case{1.5, 1.5}}) {
        SCOPED_TRACE(c.setting);
        // The settings keep the value within range themselves; the prompt
        // clamps again whatever it reads.
        settings->general().setForegroundHoldDuration(c.setting);
        EXPECT_DOUBLE_EQ(state->foregroundPromptHoldDuration(), c.hold);
        const double t0 = now();
        activate(100, QStringLiteral("Files"));
        advanceTo(t0 + c.hold - 0.01);
        EXPECT_EQ(state->foregroundPromptRevealTarget(), 1);
        // 0.12 is just over the 0.11 between the end of the hold and the removal.
        advanceTo(t0 + c.hold + 0.12);
        EXPECT_FALSE(state->foregroundPrompt().has_value());
    }
}

TEST_F(ForegroundPromptTest, ChangingTheHoldWhileShownRestartsItWithoutANewReveal)
{
    const double t0 = now();
    activate(100, QStringLiteral("Files"));
    advanceTo(t0 + 0.8);
    settings->general().setForegroundHoldDuration(2.0);
    EXPECT_EQ(state->foregroundPromptRevealTarget(), 1);
    // The new hold counts from the change, not from the activation: it ends at 0.8 + 2.0 = 2.8,
    // and removal follows at 2.91. The checks fall at 2.79 and 2.92.
    advanceTo(t0 + 0.8 + 1.99);
    EXPECT_EQ(state->foregroundPromptRevealTarget(), 1);
    EXPECT_EQ(shellAnimations.size(), 1u);
    advanceTo(t0 + 0.8 + 2.12);
    EXPECT_FALSE(state->foregroundPrompt().has_value());
}

TEST_F(ForegroundPromptTest, TurningTheLinkOffFadesThePromptOut)
{
    const double t0 = now();
    activate(100, QStringLiteral("Files"));
    advanceTo(t0 + 0.5);
    settings->general().setForegroundAppLinkEnabled(false);
    // Observation ends at once, while the prompt on screen still gets its normal fade and is
    // removed 0.11 s later.
    EXPECT_FALSE(state->foregroundAppProvider().isObserving());
    EXPECT_EQ(state->foregroundPromptRevealTarget(), 0);
    EXPECT_TRUE(state->foregroundPrompt().has_value());
    advance(0.12);
    EXPECT_FALSE(state->foregroundPrompt().has_value());
    EXPECT_EQ(vm().capsule().compactContentMode(), Mode::camera);
    // On again: nothing until the next activation.
    settings->general().setForegroundAppLinkEnabled(true);
    advance(1);
    EXPECT_FALSE(state->foregroundPrompt().has_value());
    activate(300, QStringLiteral("Mail"));
    EXPECT_EQ(shownName(), QStringLiteral("Mail"));
}

TEST_F(ForegroundPromptTest, StoppingEverythingRemovesThePromptAtOnce)
{
    activate(100, QStringLiteral("Files"));
    advance(0.5);
    // Unlike switching off the link, this skips the fade: prompt and progress are cleared within
    // the call.
    settings->general().setIsIslandEnabled(false);
    EXPECT_FALSE(state->foregroundPrompt().has_value());
    EXPECT_EQ(state->foregroundPromptRevealProgress(), 0);
    // Runs past every time the prompt had scheduled, to show that nothing left over brings it
    // back.
    advance(2);
    EXPECT_FALSE(state->foregroundPrompt().has_value());
}

TEST_F(ForegroundPromptTest, OurOwnProcessAndTheBareDesktopPublishNothing)
{
    activate(100, QStringLiteral("Files"));
    advance(2);
    ASSERT_FALSE(state->foregroundPrompt().has_value());
    int published = 0;
    // As the connection's context it ends the connection when destroyed. It is declared after
    // published, so it goes first and the lambda never outlives the counter.
    QObject counting; // the count lives as long as this test
    QObject::connect(&state->foregroundAppProvider(), &ForegroundAppProvider::promptChanged, &counting,
                     [&published](const auto &) { ++published; });
    activate(ownPid, QStringLiteral("Tarrowin"));
    // Done by hand because activate() always names an application; here there is neither an
    // application nor an active process.
    front.front.reset();
    windowManager.activate(std::nullopt);
    clock.runPending();
    EXPECT_EQ(published, 0);
    EXPECT_FALSE(state->foregroundPrompt().has_value());
    // Returning to the same application prompts again.
    activate(100, QStringLiteral("Files"));
    // Exactly one, so the two ignored activations published nothing late, and Files counts as new
    // again although it was also the last one shown.
    EXPECT_EQ(published, 1);
    EXPECT_EQ(shownName(), QStringLiteral("Files"));
}

TEST_F(ForegroundPromptTest, OurWindowInFrontPromptsNothingWhileTheObserverLagsBehind)
{
    activate(100, QStringLiteral("Files"));
    advance(3);
    ASSERT_FALSE(state->foregroundPrompt().has_value());
    int published = 0;
    QObject counting;
    QObject::connect(&state->foregroundAppProvider(), &ForegroundAppProvider::promptChanged, &counting,
                     [&published](const auto &) { ++published; });
    // The observer has only seen the active window go (the window manager
    // cleared it on the way to ours); read now, ours is in front and the
    // front application is the one it covers.
    front.ownWindowActive = true;
    windowManager.activate(std::nullopt);
    clock.runPending();
    EXPECT_EQ(published, 0);
    EXPECT_FALSE(state->foregroundPrompt().has_value());
}

TEST_F(ForegroundPromptTest, ReduceMotionRevealsAtOnceAndFadesShorter)
{
    // Reduced motion is set in two places: the fixture's accessibility and the state's own flag.
    accessibility.setReduceMotion(true);
    state->setAccessibilityReduceMotion(true);
    const double t0 = now();
    activate(100, QStringLiteral("Files"));
    EXPECT_EQ(state->foregroundPromptRevealTarget(), 1);
    EXPECT_EQ(shellAnimations.back(), Animation::easeOut(0.14));
    // 1.085 comes before the usual removal at 1.11, so a prompt that is already gone proves the
    // shorter fade.
    advanceTo(t0 + 1.0 + 0.085);
    EXPECT_FALSE(state->foregroundPrompt().has_value());
    EXPECT_EQ(shellAnimations.back(), Animation::easeOut(0.12));
}

TEST_F(ForegroundPromptTest, ThePromptNamesTheApplicationAndItsMemory)
{
    settings->general().setForegroundAppPromptDisplayMode(ForegroundAppPromptDisplayMode::memoryUsage);
    // statm counts in pages, and its second field is the resident size. With pages of 4096 bytes,
    // 300 MB is 76800 pages; reading the first field, 9000, would show about 35 MB instead.
    const long page = sysconf(_SC_PAGESIZE);
    writeStatm(100, QByteArray::number(9000) + ' ' + QByteArray::number(300LL * 1048576 / page) + " 10 1 0 50 0\n");
    struct Case {
        const char *what;
        qint64 pid;
        std::optional<QString> name;
        std::optional<QString> identifier;
        QString expectedName;
        QString expectedMemory;
    };
    // Walks down the fallbacks: name, then identifier, then a general word. Process 555 has no
    // folder under proc, so its memory is dashes.
    const Case cases[] = {
        {"named entry", 100, QStringLiteral("文件"), QStringLiteral("org.gnome.Nautilus"), QStringLiteral("文件"),
         QStringLiteral("300 MB")},
        {"identifier only", 100, std::nullopt, QStringLiteral("org.example.Tool"), QStringLiteral("org.example.Tool"),
         QStringLiteral("300 MB")},
        {"nothing known, no statm", 555, std::nullopt, std::nullopt, QStringLiteral("应用"), QStringLiteral("--")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FrontApplication application;
        application.name = c.name;
        application.identifier = c.identifier;
        front.front = application;
        windowManager.activate(c.pid);
        clock.runPending();
        ASSERT_TRUE(state->foregroundPrompt().has_value());
        EXPECT_EQ(state->foregroundPrompt()->appName, c.expectedName);
        EXPECT_EQ(state->foregroundPrompt()->memoryText, c.expectedMemory);
    }
}

TEST_F(ForegroundPromptTest, TheWindowsOwnIconStandsInWithoutAnEntryIcon)
{
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    // The application set by activate() carries no icon, which leaves the window's own as the one
    // to use.
    front.windowIcon = icon;
    activate(100, QStringLiteral("Files"));
    ASSERT_TRUE(state->foregroundPrompt().has_value());
    EXPECT_EQ(state->foregroundPrompt()->icon, icon);
}

TEST(ForegroundMemoryText, FormatsMegabytesBelowOneGibibyteAndGigabytesFrom)
{
    struct Case {
        quint64 bytes;
        const char *text;
    };
    // The unit is chosen from the bytes before rounding: one byte under 1 GB stays in megabytes
    // and rounds up to "1024 MB". 1.5 MB rounds to "2 MB", and 0 counts as unknown.
    for (const Case c : {Case{1073741824ULL, "1.0 GB"}, Case{1073741823ULL, "1024 MB"}, Case{0, "--"},
                         Case{1048576ULL * 3 / 2, "2 MB"}, Case{3ULL * 1073741824ULL / 2, "1.5 GB"}}) {
        EXPECT_EQ(ForegroundAppProvider::formatMemory(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    }
}

TEST(ForegroundMemoryText, UnreadableOrZeroStatmGivesDashes)
{
    QTemporaryDir proc;
    QDir(proc.path()).mkpath(QStringLiteral("7"));
    QDir(proc.path()).mkpath(QStringLiteral("8"));
    QFile zero(proc.filePath(QStringLiteral("7/statm")));
    ASSERT_TRUE(zero.open(QIODevice::WriteOnly));
    zero.write("100 0 0 0 0 0 0\n");
    // Closing flushes the text to disk before memoryText() opens the same file.
    zero.close();
    QFile garbage(proc.filePath(QStringLiteral("8/statm")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("x");
    garbage.close();
    // 7 has a resident size of zero, 8 has no second field, 9 has no folder, and -1 is no process
    // at all.
    for (qint64 pid : {7, 8, 9, -1})
        EXPECT_EQ(ForegroundAppProvider::memoryText(pid, proc.path()), QStringLiteral("--")) << pid;
}

TEST(WindowIconData, TakesOneCheckedIconAndNeverReadsPastTheEnd)
{
    // Two icons: 2 × 2 and 4 × 4; the larger is nearer to 64.
    std::vector<std::uint32_t> data = {2, 2, 1, 2, 3, 4, 4, 4};
    for (int i = 0; i < 16; ++i)
        data.push_back(0xff000000u | std::uint32_t(i));
    // Each icon is a width, a height and then width × height pixels, so the list holds 2 + 4 and
    // then 2 + 16 values, 24 in all.
    QImage image = WindowIconData::parse(data.data(), data.size());
    ASSERT_EQ(image.size(), QSize(4, 4));
    // The last pixel was pushed with i = 15, so reading 0x0f there shows the second icon's pixels
    // start at the right offset.
    EXPECT_EQ(image.pixel(3, 3), 0xff00000fu);
    // Preferring 2 takes the small one.
    EXPECT_EQ(WindowIconData::parse(data.data(), data.size(), 2).size(), QSize(2, 2));

    struct Case {
        const char *what;
        std::vector<std::uint32_t> values;
    };
    // Each entry must give a null image. In the overflow case 0x80000000 × 0x80000000 is 2^62,
    // which wraps to 0 in 32 bits and would then seem to fit the data.
    const Case malformed[] = {
        {"empty", {}},
        {"only a width", {4}},
        {"pixels missing", {4, 4, 1, 2, 3}},
        {"huge sizes that overflow", {0x80000000u, 0x80000000u, 1, 2}},
        {"zero width", {0, 4}},
        {"larger than 256", {257, 1}},
    };
    for (const Case &c : malformed) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> values = c.values;
        // Supplies all 257 pixels of a 257 × 1 icon, so it can only be refused for its size and
        // not for missing data.
        if (std::string(c.what) == "larger than 256")
            values.resize(2 + 257, 0xffffffffu);
        EXPECT_TRUE(WindowIconData::parse(values.data(), values.size()).isNull());
    }
    // The length claims ten values, so the pointer itself has to be checked before anything is
    // read.
    EXPECT_TRUE(WindowIconData::parse(nullptr, 10).isNull());
}

} // namespace
