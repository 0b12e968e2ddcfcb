/*
 * Tests the general settings page from its pure rules up to its drawn pixels. The first tests call
 * static functions that turn numbers and screen lists into texts, paces and positions. The page
 * tests then change settings or fake screens and look at which rows exist, what they show and what
 * is written back, mostly without running an event loop. The storage card tests drive the folder
 * choice through a replaceable chooser function, measure padding and colours on grabbed images,
 * and reveal a folder through a fake file manager on the session bus. Rows can come and go with
 * the settings, so they are looked up again after a change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QMessageBox>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "kit/QtTranslations.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsDirectoryRow.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "kit/settings/SettingsSectionCard.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSliderRow.h"
#include "platform/testing/FakeAppearanceSource.h"
#include "platform/testing/FakeScreenSource.h"
#include "platform/testing/RecordingHapticFeedbackPerformer.h"
#include "settingswindow/general/FileStorageSection.h"
#include "settingswindow/general/GeneralSettingsView.h"
#include "settingswindow/general/GeneralVisualPickers.h"
#include "shelf/FileDataLocationAuthorizer.h"
#include "settings_window_support.h"

namespace {

// Works on its own copy of the description, so one plain screen can serve as the base for several
// named ones. The identifier is what the preferred display setting is matched against.
ScreenDescription namedScreen(ScreenDescription d, const QString &name, const QString &id)
{
    d.name = name;
    d.displayIdentifier = id;
    return d;
}

TEST(GeneralRulesTest, PaceAndTexts)
{
    // Pins both boundaries: 0.635 already counts as slow while 0.6349 is still balanced, and 0.545
    // itself still counts as fast.
    EXPECT_EQ(GeneralSettingsView::paceFor(0.635), GeneralAnimationPace::slow);
    EXPECT_EQ(GeneralSettingsView::paceFor(0.6349), GeneralAnimationPace::balanced);
    EXPECT_EQ(GeneralSettingsView::paceFor(0.545), GeneralAnimationPace::fast);
    EXPECT_EQ(GeneralSettingsView::hoverDelayText(0.42), QStringLiteral("0.42 s"));
    struct Case {
        double value;
        const char *text;
    };
    // The expected texts fit two significant digits with trailing zeros dropped: 0.75 keeps both
    // decimals, while 1.25 and 1.75 keep one. Both of those are exact ties in binary and go to the
    // even digit, giving 1.2 and 1.8.
    for (const Case &c : {Case{0.5, "0.5 s"}, Case{0.75, "0.75 s"}, Case{1, "1 s"}, Case{1.25, "1.2 s"},
                          Case{1.75, "1.8 s"}, Case{2, "2 s"}})
        EXPECT_EQ(GeneralSettingsView::holdDurationText(c.value), QLatin1String(c.text)) << c.value;
    EXPECT_EQ(GeneralSettingsView::positionText(0.5), QStringLiteral("50%"));
    // 12.5 % becomes 13 %, so a half is rounded up here, unlike the 1.25 s case above.
    EXPECT_EQ(GeneralSettingsView::positionText(0.125), QStringLiteral("13%"));
}

// The value texts keep their point under a locale whose decimal mark is a
// comma (compiled from the system's locale sources into a folder of the test).
TEST(GeneralRulesTest, SecondsTextsIgnoreTheNumericLocale)
{
    QTemporaryDir locales;
    const QString compiled = locales.filePath(QStringLiteral("de_DE.UTF-8"));
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                  QStringLiteral("UTF-8"), compiled});
    // Success is judged by the compiled folder being there, not by the exit code. Where the tool
    // or the locale sources are absent, the test is skipped instead of failing.
    if (!localedef.waitForFinished(TestSupport::eventBoundMs) || !QFileInfo(compiled).isDir())
        GTEST_SKIP() << "localedef cannot compile de_DE here";
    // A null array means the variable was unset, which differs from set but empty. The restore
    // below relies on that to choose between unsetting and writing back.
    const QByteArray previousPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", locales.path().toLocal8Bit());
    // Copied into a string at once, because the buffer setlocale returns may be overwritten by the
    // next setlocale call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"));
    // Both texts are taken while the comma locale is in force, and checked only after locale and
    // environment are put back. These belong to the whole process, so other tests would otherwise
    // inherit them.
    const QString hover = GeneralSettingsView::hoverDelayText(0.42);
    const QString hold = GeneralSettingsView::holdDurationText(1.25);
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (previousPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", previousPath);
    EXPECT_EQ(hover, QStringLiteral("0.42 s"));
    EXPECT_EQ(hold, QStringLiteral("1.2 s"));
}

TEST(GeneralRulesTest, PlacementBadgeAndIsland)
{
    using P = DisplayPlacementMiniPreview;
    EXPECT_EQ(P::statusBadgeText(ScreenCutoutKind::none, 0.125), QStringLiteral("顶栏内垂直居中 · 水平 13%"));
    // The badge rounds to whole percents: 0.504 reads as 50 % and 0.506 as 51 %. The same two
    // values decide below whether the centre button is offered.
    EXPECT_EQ(P::statusBadgeText(ScreenCutoutKind::none, 0.504), QStringLiteral("顶栏内垂直居中 · 水平 50%"));
    EXPECT_EQ(P::statusBadgeText(ScreenCutoutKind::none, 0.506), QStringLiteral("顶栏内垂直居中 · 水平 51%"));
    EXPECT_EQ(P::statusBadgeText(ScreenCutoutKind::classicNotch, 0.1), QStringLiteral("经典刘海屏 · 已自动对齐硬件刘海"));
    // The centre stays 46 + 28 = 74 away from either edge, so in a width of 400 it runs from 74 to
    // 326. With a classic notch the position is ignored and the result is the middle, 200.
    EXPECT_EQ(P::islandCenterX(ScreenCutoutKind::none, 0, 400), 46 + 28);
    EXPECT_EQ(P::islandCenterX(ScreenCutoutKind::none, 1, 400), 400 - 46 - 28);
    EXPECT_EQ(P::islandCenterX(ScreenCutoutKind::classicNotch, 0, 400), 200);
    // At a width of 120 the right limit would be 120 - 74 = 46, left of the left limit. The left
    // limit wins, giving 74.
    EXPECT_EQ(P::islandCenterX(ScreenCutoutKind::none, 1, 120), 46 + 28); // narrower than 92 + IW

    // A position that is only nearly 0.5 counts as centred, so there is nothing to reset and no
    // button. The null callback is fine because it is not called.
    P centred(ScreenCutoutKind::none, 0.504, true, {});
    EXPECT_FALSE(centred.showsCenterButton());
    int resets = 0;
    P offCentre(ScreenCutoutKind::none, 0.506, true, [&resets] { ++resets; });
    EXPECT_TRUE(offCentre.showsCenterButton());
    offCentre.centerButton()->click();
    EXPECT_EQ(resets, 1);
    // Off centre alone is not enough: the button also needs an enabled preview and, in the last
    // case, a screen without a classic notch.
    P disabled(ScreenCutoutKind::none, 0.2, false, {});
    EXPECT_FALSE(disabled.showsCenterButton());
    P notch(ScreenCutoutKind::classicNotch, 0.2, true, {});
    EXPECT_FALSE(notch.showsCenterButton());
}

TEST(GeneralRulesTest, DisplayEntriesAndTargets)
{
    const QList<ScreenDescription> screens{
        namedScreen(FakeScreenSource::plainScreen(), QStringLiteral("Dell U2720Q"), QStringLiteral("A")),
        namedScreen(FakeScreenSource::plainScreen({1440, 0, 1440, 900}), QStringLiteral("HDMI-1"), QStringLiteral("B"))};
    using E = GeneralSettingsView::DisplayEntry;
    // The automatic entry comes first with an empty identifier, then the screens in their given
    // order.
    EXPECT_EQ(GeneralSettingsView::displayEntries(screens, QString()),
              (QList<E>{{QStringLiteral("自动（主屏）"), {}}, {QStringLiteral("Dell U2720Q"), QStringLiteral("A")},
                        {QStringLiteral("HDMI-1"), QStringLiteral("B")}}));
    // A stored identifier that matches no screen gets an extra last entry carrying that
    // identifier, so the picker can show the choice without losing it.
    EXPECT_EQ(GeneralSettingsView::displayEntries(screens, QStringLiteral("Z")).last(),
              (E{QStringLiteral("显示器已断开（使用主屏）"), QStringLiteral("Z")}));
    // The second argument is the primary screen's index. B is found at 1, the unknown Z falls back
    // to the primary at 0, a primary of -1 falls back to the first screen, and with no screens at
    // all the result is -1.
    EXPECT_EQ(GeneralSettingsView::targetScreenIndex(screens, 0, QStringLiteral("B")), 1);
    EXPECT_EQ(GeneralSettingsView::targetScreenIndex(screens, 0, QStringLiteral("Z")), 0);
    EXPECT_EQ(GeneralSettingsView::targetScreenIndex(screens, -1, QString()), 0);
    EXPECT_EQ(GeneralSettingsView::targetScreenIndex({}, -1, QString()), -1);
}

class GeneralPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The screen list is filled before the page is built, so the page starts with display A
        // instead of an empty list.
        screens.setScreens({namedScreen(FakeScreenSource::plainScreen(), QStringLiteral("Built-in"),
                                        QStringLiteral("A"))});
        page = std::make_unique<GeneralSettingsView>(*f.settings, screens);
        page->resize(800, 2400);
    }

    // The title the display picker shows.
    QString shownDisplay() const
    {
        const SettingsMenuPicker *picker = page->displayPicker();
        const int index = picker->currentIndex();
        // A picker without a current entry gives an empty text, which keeps the index of -1 away
        // from the list.
        return index < 0 ? QString() : picker->entries()[index].title;
    }

    SettingsFixture f;
    FakeScreenSource screens;
    // Declared last so that it is destroyed first, before the settings and screens it was built
    // from.
    std::unique_ptr<GeneralSettingsView> page;
};

TEST_F(GeneralPageTest, CutoutKindFollowsTheTargetScreen)
{
    EXPECT_EQ(page->currentCutoutKind(), ScreenCutoutKind::none);
    EXPECT_TRUE(page->positionRow());
    // No event processing is needed between changing the screens and asking the page. The position
    // row is gone because a classic notch fixes the island's place.
    screens.setScreens({FakeScreenSource::notchedScreen(120, 32)});
    EXPECT_EQ(page->currentCutoutKind(), ScreenCutoutKind::classicNotch);
    EXPECT_FALSE(page->positionRow());
    // One unit narrower changes the kind: a cutout 120 wide is a classic notch, one 119 wide is a
    // pill.
    screens.setScreens({FakeScreenSource::notchedScreen(119, 32)});
    EXPECT_EQ(page->currentCutoutKind(), ScreenCutoutKind::dynamicIslandPill);
}

TEST_F(GeneralPageTest, DisconnectedDisplayStaysSelectedUntilPluggedBack)
{
    // Only display A is attached, so the stored B shows as disconnected while remaining stored.
    f.settings->island().setPreferredDisplayID(QStringLiteral("B"));
    EXPECT_EQ(shownDisplay(), QStringLiteral("显示器已断开（使用主屏）"));
    f.writes.clear();
    // When B appears the picker resolves it by identifier and shows its name. The empty write list
    // proves that the stored choice was followed, not chosen again.
    screens.setScreens({namedScreen(FakeScreenSource::plainScreen(), QStringLiteral("Built-in"), QStringLiteral("A")),
                        namedScreen(FakeScreenSource::plainScreen({1440, 0, 1440, 900}), QStringLiteral("Studio"),
                                    QStringLiteral("B"))});
    EXPECT_EQ(shownDisplay(), QStringLiteral("Studio"));
    EXPECT_TRUE(f.writes.isEmpty());
}

// The display is chosen with the settings' own menu picker, drawn in the
// colour scheme (the platform's combo box stayed light in the dark scheme).
TEST_F(GeneralPageTest, DisplayIsChosenWithTheSettingsMenuPicker)
{
    EXPECT_TRUE(page->findChildren<QComboBox *>().isEmpty());
    SettingsMenuPicker *picker = page->displayPicker();
    ASSERT_EQ(picker->entries().size(), 2);
    // Entry 0 is the automatic one, so entry 1 is the only attached screen, whose identifier is A.
    picker->choose(1);
    EXPECT_EQ(f.settings->island().preferredDisplayID(), QStringLiteral("A"));
    EXPECT_EQ(shownDisplay(), QStringLiteral("Built-in"));
}

TEST_F(GeneralPageTest, PaceWritesBothSpeedsAndRowsFollowTheSwitches)
{
    f.settings->island().setOpenSpeed(0.5);
    f.settings->island().setCloseSpeed(0.62);
    // Runs pending deleteLater calls first, so that findChild cannot return a row that is already
    // on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *pace = page->findChild<SettingsSegmentedRow *>(QStringLiteral("paceRow"));
    ASSERT_TRUE(pace);
    // The two stored speeds differ. The open speed of 0.5 lies below 0.545, which already counts
    // as fast, and the close speed of 0.62 does not alter that selection.
    EXPECT_EQ(pace->selection().value<GeneralAnimationPace>(), GeneralAnimationPace::fast);
    // Emitting the row's signal stands in for a user's choice. One pace writes the same 0.68 to
    // both speeds, so the earlier difference between them is gone.
    emit pace->selectionWritten(QVariant::fromValue(GeneralAnimationPace::slow));
    EXPECT_EQ(f.settings->island().openSpeed(), 0.68);
    EXPECT_EQ(f.settings->island().closeSpeed(), 0.68);

    EXPECT_TRUE(page->hoverDelayRow());
    // Click mode removes the hover delay row. The hold duration row does not take its place until
    // the link to the foreground app is switched on as well.
    f.settings->island().setExpansionMode(IslandExpansionMode::click);
    EXPECT_FALSE(page->hoverDelayRow());
    EXPECT_FALSE(page->holdDurationRow());
    f.settings->general().setForegroundAppLinkEnabled(true);
    ASSERT_TRUE(page->holdDurationRow());
    EXPECT_EQ(page->holdDurationRow()->valueBox()->text(), QStringLiteral("1 s"));

    // Switching the island off disables its rows but does not remove them, and settings that do
    // not depend on the island, such as the font, stay usable.
    f.settings->general().setIsIslandEnabled(false);
    EXPECT_FALSE(page->holdDurationRow()->isEnabled());
    EXPECT_TRUE(page->fontPicker()->isEnabled());
}

// While the island is off the expansion picker is drawn at 45 % over its
// card, like the other disabled rows, and a click on a card changes nothing.
TEST_F(GeneralPageTest, ExpansionPickerIsDimmedAndDeafWhileTheIslandIsOff)
{
    // Click mode is stored first, so that a click getting through to the hover card later would
    // show as a changed setting.
    f.settings->island().setExpansionMode(IslandExpansionMode::click);
    const auto shot = [this] {
        // Clears out widgets waiting for deletion, so that the picker found below is the live one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Drawing the page lays it out; the picker's place is read after.
        const QImage image = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
        auto *picker = page->findChild<IslandExpansionModeVisualPicker *>(QStringLiteral("expansionModePicker"));
        EXPECT_TRUE(picker);
        // The picker's box is returned in page coordinates, so it can be used directly on the
        // page's image.
        return std::pair{image, QRect(picker->mapTo(page.get(), QPoint(0, 0)), picker->size())};
    };
    const auto [lit, litBox] = shot();
    f.settings->general().setIsIslandEnabled(false);
    const auto [dim, dimBox] = shot();
    // Pixels are paired by their offset inside each box, so the sizes must match. The boxes may
    // lie at different places on the page, and each is read from its own corner.
    ASSERT_EQ(litBox.size(), dimBox.size());
    ASSERT_FALSE(litBox.isEmpty());

    // The card's own fill, just left of the picker in the block's padding.
    const QColor surface = dim.pixelColor(dimBox.left() - 7, dimBox.center().y());
    // Expected channel value at 45 % opacity: a lit 200 over a surface of 100 gives 90 + 55 = 145.
    const auto blend = [&](int lit, int under) { return 0.45 * lit + 0.55 * under; };
    int differing = 0;
    double worst = 0;
    // Every second pixel in both directions is compared, a quarter of the picker's area.
    for (int y = 0; y < litBox.height(); y += 2) {
        for (int x = 0; x < litBox.width(); x += 2) {
            const QColor a = lit.pixelColor(litBox.topLeft() + QPoint(x, y));
            const QColor b = dim.pixelColor(dimBox.topLeft() + QPoint(x, y));
            // Counts changed pixels separately from the worst deviation, since that deviation
            // would also stay small for a picker that drew nothing but the card's own colour.
            differing += a != b;
            worst = std::max({worst, std::abs(b.red() - blend(a.red(), surface.red())),
                              std::abs(b.green() - blend(a.green(), surface.green())),
                              std::abs(b.blue() - blend(a.blue(), surface.blue()))});
        }
    }
    EXPECT_GT(differing, 0) << "the disabled picker is drawn as the enabled one";
    // The margin of 4 out of 255 per channel leaves room for rounding in the drawing.
    EXPECT_LE(worst, 4.0) << "not drawn at 45 % over its card";

    auto *picker = page->findChild<IslandExpansionModeVisualPicker *>(QStringLiteral("expansionModePicker"));
    EXPECT_DOUBLE_EQ(picker->drawnOpacity(), 0.45);
    const QPoint onHover = picker->card(IslandExpansionMode::hover)->mapTo(page.get(), QPoint(20, 20));
    // The widget is looked up by position through the page, so the click goes to whatever lies at
    // that point, not straight to the card.
    QWidget *target = page->childAt(onHover);
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(page.get(), onHover));
    EXPECT_EQ(f.settings->island().expansionMode(), IslandExpansionMode::click);

    f.settings->general().setIsIslandEnabled(true);
    const auto [back, backBox] = shot();
    EXPECT_EQ(back.copy(backBox), lit.copy(litBox)) << "switched on again, drawn in full";
}

// Rows this desktop cannot honour are shown disabled with their reason, no
// switch, and leave the stored choice alone.
TEST_F(GeneralPageTest, RowsWithoutALinuxEquivalentAreDisabledWithTheirReason)
{
    f.settings->general().setHideMenuBar(true);
    f.settings->general().setTrackpadFeedbackMode(TrackpadFeedbackMode::continuous);
    // Built anew once both values are stored, so the last two checks also cover what opening the
    // page does to them.
    page = std::make_unique<GeneralSettingsView>(*f.settings, screens);
    const struct {
        const char *name;
        const char *title;
        const char *reason;
    } rows[] = {
        {"hideMenuBarRow", "隐藏系统菜单栏", GeneralSettingsView::hideMenuBarUnavailableText},
        {"trackpadFeedbackRow", "触控板反馈", GeneralSettingsView::trackpadFeedbackUnavailableText},
    };
    for (const auto &r : rows) {
        auto *row = page->findChild<SettingsRow *>(QLatin1String(r.name));
        ASSERT_TRUE(row) << r.name;
        EXPECT_EQ(row->title(), QString::fromUtf8(r.title));
        EXPECT_FALSE(row->isEnabled()) << r.name;
        ASSERT_TRUE(row->subtitleLabel()) << r.name;
        EXPECT_EQ(row->subtitleLabel()->text(), QString::fromUtf8(r.reason));
        // Without an accessory there is no control that could show or change the stored value.
        EXPECT_FALSE(row->accessory()) << r.name << " offers no control";
    }
    EXPECT_TRUE(f.settings->general().hideMenuBar());
    EXPECT_EQ(f.settings->general().trackpadFeedbackMode(), TrackpadFeedbackMode::continuous);
}

TEST_F(GeneralPageTest, TrackpadChangesPlayOnceEachAndResetRestores)
{
    RecordingHapticFeedbackPerformer haptics;
    EXPECT_TRUE(haptics.events().empty()) << "opening the page plays nothing";
    // Changing to off plays nothing, while changing to single plays exactly one event. The page is
    // not touched in between: changing the setting is enough.
    f.settings->general().setTrackpadFeedbackMode(TrackpadFeedbackMode::off);
    EXPECT_TRUE(haptics.events().empty());
    f.settings->general().setTrackpadFeedbackMode(TrackpadFeedbackMode::single);
    EXPECT_EQ(haptics.events().size(), 1u);
    f.settings->general().setTrackpadFeedbackMode(TrackpadFeedbackMode::continuous);
    haptics.clear();
    // Moves the values away from their defaults first, so that the checks after the reset cannot
    // pass by accident.
    f.settings->general().setFontPreference(AppFontPreference::rounded);
    f.settings->island().setFloatingHorizontalPosition(0.2);
    f.settings->island().setPreferredDisplayID(QStringLiteral("A"));
    // The request only opens a confirmation and returns. The reset itself happens when the button
    // labelled 恢复默认 is clicked, which is found by its text among the box's buttons.
    page->requestReset();
    ASSERT_TRUE(page->resetConfirmation());
    for (QAbstractButton *button : page->resetConfirmation()->buttons()) {
        if (button->text() == QStringLiteral("恢复默认"))
            button->click();
    }
    EXPECT_EQ(f.settings->general().fontPreference(), AppFontPreference::system);
    EXPECT_EQ(f.settings->general().trackpadFeedbackMode(), TrackpadFeedbackMode::single);
    EXPECT_EQ(f.settings->island().floatingHorizontalPosition(), 0.5);
    // An empty identifier is the automatic choice, and the picker and the position row must show
    // the restored values as well as the settings holding them.
    EXPECT_TRUE(f.settings->island().preferredDisplayID().isEmpty());
    EXPECT_EQ(shownDisplay(), QStringLiteral("自动（主屏）"));
    EXPECT_EQ(page->positionRow()->valueBox()->text(), QStringLiteral("50%"));
}

// A stand-in file manager on the test session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    // Has to be a slot, since the object is registered with its slots exported. It records the
    // URIs and ignores the second argument.
    void ShowItems(const QStringList &uris, const QString &) { shown << uris; }
};

// The bounds of what is drawn in `widget`: the pixels that differ clearly
// from its top left corner's.
QRect inkBounds(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    const QColor ground = image.pixelColor(0, 0);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The three channel differences are added up: 25 on each gives 75 and counts as ink,
            // while 20 on each gives 60 and does not. Faint edges of smoothed text are thus left
            // out.
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                    + std::abs(c.blue() - ground.blue()) > 60)
                ink |= QRect(x, y, 1, 1);
        }
    // The grabbed image is in device pixels, so the bounds are scaled back to widget coordinates.
    // At a ratio of 2, pixel column 27 becomes 13.
    const double dpr = image.devicePixelRatio();
    return QRect(QPoint(int(ink.left() / dpr), int(ink.top() / dpr)), QPoint(int(ink.right() / dpr), int(ink.bottom() / dpr)));
}

class StorageCardTest : public ::testing::Test {
protected:
    SettingsFixture f;
    // What the card's folder chooser does; each test sets it.
    FileDataLocationAuthorizer::FolderChooser chooser;
    // The folder chooser given to the card: `chooser` as it is when opened.
    FileDataLocationAuthorizer::FolderChooser currentChooser()
    {
        return [this](const FileDataLocationAuthorizer::PanelSettings &panel, bool elevated) {
            // With no chooser set the answer is no folder, the same as a cancelled dialog. Calling
            // an empty std::function would throw instead.
            return chooser ? chooser(panel, elevated) : std::optional<QString>();
        };
    }
};

// The folder row names the folder also when its path ends in "/"; the
// lines under the rows (the warning, a failure) keep their padding of 14
// on either side and 9 below.
TEST_F(StorageCardTest, FolderRowNameAndPaddedLines)
{
    const struct {
        const char *path;
        const char *name;
    } cases[] = {
        {"/home/ada/Documents/Tarrowin/FileData", "FileData"},
        {"/home/ada/Documents/Tarrowin/FileData/", "FileData"},
        {"/home/ada/文档/存储//", "存储"},
        {"/", "/"},
    };
    // The card is built once, before the loop, so the cases also check that an open card follows a
    // changed location.
    FileStorageSection card(*f.settings, currentChooser());
    for (const auto &c : cases) {
        // Starts from the stored location and replaces only its URL, leaving its other fields as
        // they were.
        FileDataLocation location = f.settings->home().fileDataLocation();
        location.url = QUrl::fromLocalFile(QString::fromUtf8(c.path));
        f.settings->home().setFileDataLocation(location);
        EXPECT_EQ(card.directoryRow()->nameLabel()->text(), QString::fromUtf8(c.name)) << c.path;
        // Only the name is cleaned of trailing slashes; the path is shown as stored. The root has
        // no last part, so its name is the slash itself.
        EXPECT_EQ(card.directoryRow()->path(), QString::fromUtf8(c.path));
    }

    chooser = [&](const FileDataLocationAuthorizer::PanelSettings &, bool) { return std::optional<QString>(f.dir.path()); };
    card.selectFileDataFolder(true); // not Documents: fails and says why
    ASSERT_TRUE(card.fileLocationError());
    // The card's height can depend on its width because its texts may wrap. heightForWidth gives
    // -1 where it does not apply, and then the size hint is used.
    card.resize(620, card.heightForWidth(620) > 0 ? card.heightForWidth(620) : card.sizeHint().height());
    card.show();
    QApplication::processEvents();
    for (KitTextLabel *line : {card.warningLabel(), card.errorLabel()}) {
        SCOPED_TRACE(line->text().toStdString());
        ASSERT_TRUE(line->isVisible());
        const QRect ink = inkBounds(line);
        ASSERT_TRUE(ink.isValid());
        EXPECT_GE(ink.left(), 13) << "padded 14 on the left";
        EXPECT_LE(ink.right(), line->width() - 14);
        EXPECT_LE(ink.bottom(), line->height() - 9) << "padded 9 below";
    }
}

// The folder chooser the card opens ("选择目录…") is drawn in the
// application's scheme, the window around Qt's file dialog included, and
// speaks Chinese with Qt's own catalogue as the application installs it.
TEST_F(StorageCardTest, FolderChooserFollowsTheSchemeAndTheLanguage)
{
    // Lives for the whole test, so the translations are there for the dialogs of both passes.
    QtTranslations translations(*f.settings);
    FileStorageSection card(*f.settings, currentChooser());
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The appearance is set before the dialog is created, and the assertion makes sure the
        // theme has taken it up. Otherwise the colour checks would measure the wrong scheme.
        FakeAppearanceSource appearance(dark ? ColorSchemePreference::dark : ColorSchemePreference::light);
        ASSERT_EQ(Theme::instance().colorScheme(), dark ? ColorScheme::dark : ColorScheme::light);
        // The checks sit inside the chooser and would be skipped in silence if it were not called,
        // so the calls are counted.
        int opened = 0;
        // Builds the real dialog but only shows it, without a modal loop that would wait for a
        // user. Returning no folder then ends the choice like a cancel.
        chooser = [&](const FileDataLocationAuthorizer::PanelSettings &panel, bool elevated) {
            ++opened;
            std::unique_ptr<QDialog> dialog(FileDataLocationAuthorizer::createFolderDialog(panel, elevated));
            dialog->show();
            QApplication::processEvents();
            const auto lightness = [](QWidget *widget, QPoint at) {
                const QImage shot = widget->grab().toImage();
                // The point is given in widget coordinates and has to be scaled to the image's
                // device pixels.
                return shot.pixelColor(at * shot.devicePixelRatio()).lightness();
            };
            // Lightness runs from 0 to 255. Values from 80 to 200 pass in neither scheme, so a
            // half-applied palette is caught.
            const auto isGround = [dark](int l) { return dark ? l < 80 : l > 200; };
            EXPECT_TRUE(isGround(lightness(dialog.get(), QPoint(3, 3)))) << "the window around the chooser";
            auto *message = dialog->findChild<QLabel *>(QLatin1String(FileDataLocationAuthorizer::messageObjectName));
            EXPECT_TRUE(message && isGround(lightness(message, QPoint(1, 1))));
            auto *fileDialog =
                dialog->findChild<QFileDialog *>(QLatin1String(FileDataLocationAuthorizer::chooserObjectName));
            EXPECT_TRUE(fileDialog && isGround(lightness(fileDialog, QPoint(3, 3))));
            // treeView is the name Qt's own file dialog gives its detail list, so this also shows
            // that a platform dialog is not used.
            auto *folders = fileDialog ? fileDialog->findChild<QTreeView *>(QStringLiteral("treeView")) : nullptr;
            EXPECT_TRUE(folders && folders->isVisible());
            if (folders) {
                // Samples near the bottom right corner of the list, away from the names at its top
                // left.
                EXPECT_TRUE(isGround(lightness(folders->viewport(), QPoint(folders->viewport()->width() - 3,
                                                                            folders->viewport()->height() - 3))))
                    << "the folder list";
                QStringList columns;
                for (int i = 0; i < folders->header()->count(); ++i)
                    columns << folders->model()->headerData(i, Qt::Horizontal).toString();
                EXPECT_EQ(columns.join(u'|'), QStringLiteral("名称|大小|类型|修改日期"));
            }
            QStringList buttons;
            // Hidden buttons are left out, so the translated cancel button has to be on screen.
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->isVisible())
                    buttons << button->text();
            EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(u'|').toStdString();
            return std::optional<QString>();
        };
        card.selectFileDataFolder(false);
        // The chooser runs inside the call, so the count can be read straight after it.
        EXPECT_EQ(opened, 1);
    }
}

TEST_F(StorageCardTest, CancelFailureAndReveal)
{
    FileStorageSection card(*f.settings, currentChooser());
    // Nothing is authorised yet: the default button is not marked active and there is no folder to
    // reveal.
    EXPECT_EQ(card.defaultButton()->isTitleActive(), false);
    EXPECT_FALSE(card.revealAction()->isEnabled());

    // A folder outside Documents in default mode fails and shows why.
    QTemporaryDir elsewhere;
    chooser = [&](const FileDataLocationAuthorizer::PanelSettings &, bool) { return std::optional<QString>(elsewhere.path()); };
    card.selectFileDataFolder(true);
    ASSERT_TRUE(card.fileLocationError());
    EXPECT_TRUE(card.fileLocationError()->startsWith(QStringLiteral("无法使用所选文件夹：")));
    // A cancelled choice also clears the failure left by the previous attempt.
    chooser = [](const FileDataLocationAuthorizer::PanelSettings &, bool) { return std::optional<QString>(); };
    card.selectFileDataFolder(false);
    EXPECT_FALSE(card.fileLocationError());

    // Authorise the default folder, delete it, reveal it.
    chooser = [](const FileDataLocationAuthorizer::PanelSettings &, bool) {
        return std::optional<QString>(FileDataLocation::documentsDirectory());
    };
    // In default mode the Documents folder itself is an accepted answer, unlike the temporary
    // folder above.
    card.selectFileDataFolder(true);
    ASSERT_TRUE(f.settings->home().fileDataLocation().hasAuthorization()) << card.fileLocationError().value_or(QString()).toStdString();
    EXPECT_TRUE(card.defaultButton()->isTitleActive());
    EXPECT_TRUE(card.revealAction()->isEnabled());
    // The card is not shown in this test, so isVisible would be false for any child. isVisibleTo
    // asks whether the label would appear along with the card.
    EXPECT_FALSE(card.warningLabel()->isVisibleTo(&card));
    const QString root = f.settings->home().fileDataLocation().url.toLocalFile();
    // Removed so that revealing has to create the folder again, which is checked at the end.
    QDir(root).removeRecursively();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    FakeFileManager manager;
    // The object is registered before the service name, so that a caller who sees the name also
    // finds the object. Taking the name fails if another program on the bus owns it.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    // Attached before the call so that the signal cannot be missed. The wait runs the event loop
    // for a limited time.
    QSignalSpy finished(&card, &FileStorageSection::revealFinished);
    card.revealFileDataFolder();
    EXPECT_TRUE(finished.wait(TestSupport::eventBoundMs));
    // Unregistered before the checks, because a failing assertion leaves the test at once and the
    // manager is a local object.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    EXPECT_TRUE(QFileInfo(root).isDir());
    ASSERT_EQ(manager.shown.size(), 1);
    // Canonical paths make two spellings of one folder equal, for example through a symbolic link.
    // They are empty for a missing folder, so the comparison means something only together with
    // the isDir check above.
    EXPECT_EQ(QFileInfo(QUrl(manager.shown.first()).toLocalFile()).canonicalFilePath(), QFileInfo(root).canonicalFilePath())
        << manager.shown.first().toStdString() << " " << root.toStdString();
}

} // namespace

#include "general_page_test.moc"
#include "support/TestSupport.h"
