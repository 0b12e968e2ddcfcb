/*
 * Drives the settings page of the file manager menu with clicks, keys and synthetic mouse events,
 * then checks what its widgets show and what the store holds. The fixture builds a real store over
 * a defaults file in a temporary folder and swaps its system hooks for lambdas that count calls or
 * do nothing. A test puts needed preferences in place with edit(), builds the page with
 * makePage(), and shows it where appearing matters. Drag commits, springs and lifts move with the
 * virtual clock, so a test picks the moment at which they have or have not happened.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <unistd.h>

#include "findermenu/FinderMenuSettingsView.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "findermenu/FinderMenuStore.h"
#include "findermenu/FinderTemplateOrderList.h"
#include "findermenu/FinderTemplateTiles.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/AppButton.h"
#include "kit/AppSwitch.h"
#include "kit/KitEnvironment.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsDirectoryRow.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSectionCard.h"
#include "kit/settings/SettingsSliderRow.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "support/TestSupport.h"
#include "support/UnseenFrames.h"

namespace {

// Members are destroyed in reverse order of declaration: the page goes before the store it was
// built on, the store before its defaults, and the defaults before the temporary folder. Keep the
// declarations in this order.
class FinderMenuPageTest : public ::testing::Test {
protected:
    // The hooks must be in place before the store is built, because its constructor already asks
    // for the extension status.
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        FinderMenuStoreEnvironment env = FinderMenuStoreEnvironment::system();
        static int connections = 0;
        // Qt hands back the existing connection when a name is reused, so the static counter gives
        // each store its own: finder-page-1, then finder-page-2 and so on.
        env.bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                QStringLiteral("finder-page-%1").arg(++connections));
        // Reads systemEnabled at the time of the call, so a test can flip the flag later and see
        // the change at the next check.
        env.isExtensionEnabledInSystem = [this] {
            ++statusChecks;
            return systemEnabled;
        };
        // The store draws the menu icons when it sends the configuration, so counting these calls
        // counts the broadcasts without listening on the bus.
        env.installMenuIcons = [this](const FinderMenuPreferences &) { ++broadcasts; };
        env.revealFile = [](const QString &) {};
        // A file manager started again that has not taken its name yet.
        env.startDetached = [](const QString &, const QStringList &, const QString &, QString *) { return true; };
        // An empty result is what the store gets when the user cancels the picker.
        env.chooseFolder = [](const QString &, const QString &, const QString &, const QString &) {
            return std::optional<QString>();
        };
        store = std::make_unique<FinderMenuStore>(*defaults, env);
    }

    // The terminal source is attached after construction, so a page that has not been shown knows
    // just the system terminal. The fixture keeps ownership, and a second call destroys the page
    // returned before.
    FinderMenuSettingsView &makePage()
    {
        page = std::make_unique<FinderMenuSettingsView>(*store, alerts);
        page->setTerminalSource([this] {
            ++terminalLoads;
            return installed;
        });
        page->resize(760, 1400);
        return *page;
    }

    // Works on a copy and hands it back whole, so the change takes the same route through
    // setPreferences() as one made by the page.
    void edit(const std::function<void(FinderMenuPreferences &)> &change)
    {
        FinderMenuPreferences p = store->preferences();
        change(p);
        store->setPreferences(p);
    }

    // Lists enabled types alone, in menu order; a disabled type keeps its place in the stored
    // order but does not appear here.
    QStringList orderIDs() const
    {
        QStringList ids;
        for (const auto &d : store->preferences().enabledDescriptorsInOrder())
            ids.append(d.id());
        return ids;
    }

    // Declared first so that it outlives the page and the store, whose delayed work runs on it.
    VirtualScheduler clock;
    RecordingAlertPresenter alerts;
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<FinderMenuStore> store;
    std::unique_ptr<FinderMenuSettingsView> page;
    bool systemEnabled = false;
    int statusChecks = 0;
    int broadcasts = 0;
    int terminalLoads = 0;
    // What the terminal source reports. Warp is left out so that a test can prefer a terminal that
    // is not installed.
    QList<FinderTerminalApp> installed{FinderTerminalApp::terminal, FinderTerminalApp::kitty};
};

// Searches the whole tree under root and returns the first row whose title matches exactly, or
// null. Asking for the base SettingsRow also finds toggle rows, as the master switch test relies
// on.
template <typename Row> Row *rowTitled(QWidget *root, const QString &title)
{
    for (Row *row : root->findChildren<Row *>()) {
        if (row->title() == title)
            return row;
    }
    return nullptr;
}

// Delivers the event straight to the widget, so its handlers have run by the time this returns.
// The buttons argument is the state after the event: left for a press or a drag, none for a
// release or a plain hover.
void mouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// The guide card exists only while the extension is off. Its button explains the installation in
// an alert, and returning to the application is what makes the page look at the status again.
TEST_F(FinderMenuPageTest, BadgeAndGuideFollowTheStatus)
{
    FinderMenuSettingsView &view = makePage();
    EXPECT_EQ(view.statusBadge()->title(), "扩展未启用");
    EXPECT_EQ(view.statusBadge()->tone(), SettingsStatusTone::warning);
    ASSERT_NE(view.guideCard(), nullptr);

    view.guideCard()->findChild<AppButton *>()->click();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().messageText, "安装 Tarrowin 的文件管理器扩展");
    // The command as this user can run it: through sudo, or as it is in a
    // root shell (which has no sudo).
    const QString command = QLatin1String(::geteuid() == 0 ? "" : "sudo ")
                            + QStringLiteral("cmake --install build/release --component nautilus");
    // The surrounding blank lines are part of the check: the command must stand as a paragraph of
    // its own after the full-width colon.
    EXPECT_TRUE(alerts.shown.first().informativeText.contains("：\n\n" + command + "\n\n"))
        << alerts.shown.first().informativeText.toStdString();

    // Flipping the flag alone tells the page nothing; it takes the activation call to read it.
    systemEnabled = true;
    view.onApplicationActive();
    EXPECT_EQ(view.statusBadge()->title(), "扩展已启用");
    EXPECT_EQ(view.statusBadge()->tone(), SettingsStatusTone::positive);
    // The accessor is asked again instead of keeping the earlier pointer, since the card is gone
    // once the extension is enabled.
    EXPECT_EQ(view.guideCard(), nullptr);
}

// Separates the two refreshes: showing the page checks the status, loads the terminals and
// broadcasts, while activation does the first two and sends nothing.
TEST_F(FinderMenuPageTest, AppearingRefreshesLoadsTerminalsAndBroadcastsActivationDoesNotBroadcast)
{
    FinderMenuSettingsView &view = makePage();
    EXPECT_EQ(view.installedTerminals(), QList<FinderTerminalApp>{FinderTerminalApp::terminal});
    ASSERT_EQ(view.terminalPicker()->entries().size(), 1);
    EXPECT_EQ(view.terminalPicker()->entries()[0].title, "系统终端");
    // Building the store has already checked the status, so the counts are compared with a
    // baseline and not with zero.
    const int checks = statusChecks, sent = broadcasts;
    view.show();
    EXPECT_EQ(statusChecks, checks + 1);
    EXPECT_EQ(terminalLoads, 1);
    EXPECT_EQ(broadcasts, sent + 1);
    view.onApplicationActive();
    EXPECT_EQ(statusChecks, checks + 2);
    EXPECT_EQ(terminalLoads, 2);
    EXPECT_EQ(broadcasts, sent + 1);
}

TEST_F(FinderMenuPageTest, MissingPreferredTerminalStaysSelectedAsNotInstalled)
{
    // Set before the page exists, so the first load of terminals has to deal with the missing one.
    edit([](FinderMenuPreferences &p) { p.preferredTerminal = FinderTerminalApp::warp; });
    FinderMenuSettingsView &view = makePage();
    view.show();
    SettingsMenuPicker *picker = view.terminalPicker();
    // Two installed terminals plus the preferred one that is missing, which goes last and stays
    // selected at index 2.
    ASSERT_EQ(picker->entries().size(), 3);
    EXPECT_EQ(picker->entries()[1].title, "Kitty");
    EXPECT_EQ(picker->entries()[2].title, "Warp（未安装）");
    EXPECT_EQ(picker->currentIndex(), 2);
    EXPECT_EQ(picker->width(), 176);
    // Showing the list must not rewrite the choice; the user may install the terminal again.
    EXPECT_EQ(store->preferences().preferredTerminal, FinderTerminalApp::warp);

    // With "open in terminal" off the picker is disabled though the menu is on.
    edit([](FinderMenuPreferences &p) { p.isOpenTerminalEnabled = false; });
    EXPECT_FALSE(view.terminalPicker()->isEnabled());
}

TEST_F(FinderMenuPageTest, MasterOffDimsWhileRestartAndFolderRemovalStayUsable)
{
    // Authorised before the page is built, so that the folder card has a row whose removal button
    // can be tried at the end.
    ASSERT_TRUE(store->authorizeFolder(dir.path()));
    FinderMenuSettingsView &view = makePage();
    view.show();
    auto *master = rowTitled<AppSettingsToggleRow>(view.menuCard(), "启用文件管理器右键菜单");
    ASSERT_NE(master, nullptr);
    master->toggle()->click();
    EXPECT_FALSE(store->preferences().isEnabled);

    // These rows share a card with the master switch and the restart row, so they are dimmed one
    // by one, whereas the three cards below are dimmed as a whole.
    for (const QString title : {"新建文件", "在终端中打开", "默认终端", "复制当前路径"}) {
        auto *row = rowTitled<SettingsRow>(view.menuCard(), title);
        ASSERT_NE(row, nullptr) << title.toStdString();
        EXPECT_FALSE(row->isEnabled()) << title.toStdString();
        EXPECT_EQ(row->drawnOpacity(), 0.45);
    }
    // If the master switch were disabled with the rest, the menu could not be turned on again from
    // this page.
    EXPECT_TRUE(rowTitled<SettingsRow>(view.menuCard(), "启用文件管理器右键菜单")->isEnabled());
    EXPECT_TRUE(rowTitled<SettingsRow>(view.menuCard(), "重启文件管理器")->isEnabled());
    EXPECT_TRUE(view.restartButton()->isEnabled());
    // The casts give the braced list a single element type; without them the loop could not deduce
    // one from the different card classes.
    for (QWidget *card : {static_cast<QWidget *>(view.typesCard()), static_cast<QWidget *>(view.orderCard()),
                          static_cast<QWidget *>(view.foldersCard())})
        EXPECT_EQ(FinderMenuSettingsView::cardOpacity(card), 0.45) << card->objectName().toStdString();
    auto *add = rowTitled<SettingsActionRow>(view.foldersCard(), "添加授权目录");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(view.orderResetButton()->isEnabled());

    // One folder is authorised, so the first action found is the one that removes it. Removal must
    // work with the menu off.
    auto *remove = view.foldersCard()->findChild<SettingsDirectoryAction *>();
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_TRUE(store->authorizedFolders().isEmpty());
}

TEST_F(FinderMenuPageTest, RestartShowsSpinnerAtAStableWidth)
{
    FinderMenuSettingsView &view = makePage();
    view.show();
    QWidget *accessory = view.restartButton()->parentWidget();
    // Measured before the click and compared after it: the title gives way to the spinner without
    // the row changing width.
    const int width = accessory->sizeHint().width();
    EXPECT_EQ(view.restartButton()->isTitleActive(), false);
    EXPECT_FALSE(view.restartSpinner()->isVisible());
    view.restartButton()->click();
    // The fake start reports success but no file manager takes its name on the bus, so the restart
    // stays under way for the checks below.
    ASSERT_TRUE(store->isRestartingFinder());
    EXPECT_TRUE(view.restartButton()->isTitleActive());
    EXPECT_FALSE(view.restartButton()->isEnabled());
    EXPECT_TRUE(view.restartSpinner()->isVisible());
    EXPECT_EQ(accessory->sizeHint().width(), width);
}

// The restart's turning arc wakes nobody while it cannot be seen (the
// settings window minimised or closed, the row scrolled out of its view).
TEST_F(FinderMenuPageTest, TheRestartSpinnerTurnsOnlyWhereItCanBeSeen)
{
    FinderMenuSettingsView &view = makePage();
    view.show();
    // The page builds its rows again as it comes back (the terminals may
    // have changed): the spinner is asked for each time.
    const auto restart = [&] {
        // The button is disabled during a restart and a click on it would do nothing, so a restart
        // still running is left as it is.
        if (!store->isRestartingFinder())
            view.restartButton()->click();
        ASSERT_TRUE(view.restartSpinner()->isVisible());
    };
    UnseenFrames::expectFramesOnlyInSight(clock, [&] { return view.restartSpinner(); }, restart);
}

TEST_F(FinderMenuPageTest, FolderRowsUseTildeAndSeparatorsBetween)
{
    // This page is never shown; its folder rows must follow the store all the same.
    FinderMenuSettingsView &view = makePage();
    // With no folders the card shows a text label in place of directory rows.
    EXPECT_NE(view.foldersCard()->findChild<KitTextLabel *>(), nullptr);
    EXPECT_TRUE(view.foldersCard()->findChildren<SettingsDirectoryRow *>().isEmpty());
    for (const char *name : {"One", "Two", "Three"}) {
        // The folders are made inside the home directory, since only a path below it can be
        // shortened to a tilde.
        QDir(QDir::homePath()).mkpath(name);
        ASSERT_TRUE(store->authorizeFolder(QDir::homePath() + "/" + name));
    }
    const auto rows = view.foldersCard()->findChildren<SettingsDirectoryRow *>();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.first()->pathLabel()->text(), "~/One");
    EXPECT_EQ(rows.first()->nameLabel()->text(), "One");
    // Separators stand between rows, not after each: three rows give two.
    EXPECT_EQ(view.foldersCard()->findChildren<QWidget *>("finderFolderSeparator").size(), 2);
}

TEST_F(FinderMenuPageTest, TypeGridColumnsAndToggles)
{
    FinderMenuSettingsView &view = makePage();
    FinderTemplateTypesCard *card = view.typesCard();
    EXPECT_EQ(card->columns(), 3);
    card->setCompact(true);
    EXPECT_EQ(card->columns(), 2);
    // Runs pending deferred deletions now, so tiles replaced by the column change are gone before
    // they are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto tiles = card->tiles();
    ASSERT_EQ(tiles.size(), 12);
    // The id check on the next line pins position 6 to the JSON type, so a changed order fails
    // there and not in the click below.
    FinderTemplateCheckboxItem *json = tiles.at(6);
    EXPECT_EQ(json->descriptor().id(), "builtin:json");
    EXPECT_TRUE(json->isTicked());
    json->click();
    EXPECT_FALSE(store->preferences().isDescriptorEnabled(FinderFileTypeDescriptor(FinderNewFileTemplate::json)));
}

// Follows one suffix from refusal to success to duplicate. Typing clears an earlier error, success
// empties the field, and a refusal by the store leaves the text for correction.
TEST_F(FinderMenuPageTest, CustomSuffixFlows)
{
    FinderMenuSettingsView &view = makePage();
    FinderTemplateTypesCard *card = view.typesCard();
    QLineEdit *field = card->suffixField();
    EXPECT_FALSE(card->addButton()->isEnabled());
    // Return in an empty field still submits and shows the refusal.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(card->customSuffixError());
    EXPECT_TRUE(card->customSuffixError()->startsWith("请输入有效的扩展名"));
    QTest::keyClicks(field, ".Y");
    EXPECT_FALSE(card->customSuffixError());
    QTest::keyClicks(field, "AML");
    // The field now holds .YAML; the stored form is yaml, without the dot and in lower case.
    EXPECT_TRUE(card->addButton()->isEnabled());
    card->addButton()->click();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(card->customSuffixError());
    EXPECT_EQ(store->preferences().customTemplates.size(), 1);
    EXPECT_EQ(store->preferences().customTemplates.first().fileExtension, "yaml");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Twelve built-in types and the new one, which comes last and carries a remove button.
    EXPECT_EQ(card->tiles().size(), 13);
    EXPECT_NE(card->tiles().last()->removeButton(), nullptr);

    // Twice: the store refuses, the field keeps the text.
    QTest::keyClicks(field, "yaml");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(card->customSuffixError());
    EXPECT_EQ(field->text(), "yaml");
}

TEST_F(FinderMenuPageTest, OrderListArrowsTitleAndDragCommit)
{
    // Four types fix the list at four rows, so the expected orders can be written out by index.
    edit([](FinderMenuPreferences &p) {
        p.enabledTemplates = {FinderNewFileTemplate::txt, FinderNewFileTemplate::markdown, FinderNewFileTemplate::word,
                              FinderNewFileTemplate::excel};
    });
    FinderMenuSettingsView &view = makePage();
    view.show();
    EXPECT_EQ(view.orderCard()->titleLabel()->text(), "新建文件排序（4 项）");
    FinderTemplateOrderList *list = view.orderList();
    list->setReduceMotion(false);
    list->resize(600, 4 * 44);
    using B = FinderTemplateOrderList::Button;
    // The first row has nowhere to go up and the last nowhere to go down.
    EXPECT_FALSE(list->isButtonEnabled(0, B::up));
    EXPECT_TRUE(list->isButtonEnabled(0, B::down));
    EXPECT_FALSE(list->isButtonEnabled(3, B::down));

    const QStringList before = orderIDs();
    // Drag row 0 down: 30 points makes slot 1 the target, 20 keeps it, 15
    // returns; then 30 again and release.
    const QPointF start(200, 22);
    mouse(list, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (const double dy : {5.0, 30.0, 20.0, 15.0, 30.0}) {
        mouse(list, QEvent::MouseMove, start + QPointF(0, dy), Qt::LeftButton);
        // The target depends on where the pointer came from. At 5 the row is still at slot 0 and
        // 30 moves it to slot 1; 20 is less than half a 44-point row yet keeps slot 1, and 15
        // gives slot 0 back.
        const int expected = dy >= 30 || dy == 20.0 ? 1 : 0;
        EXPECT_EQ(list->drag().targetIndex(), expected) << dy;
    }
    mouse(list, QEvent::MouseButtonRelease, start + QPointF(0, 30), Qt::NoButton);
    // Release starts the settling animation and the store is written when that ends: not yet after
    // 0.21 s, done by 0.23 s. The order must not change under rows that are still moving.
    EXPECT_EQ(orderIDs(), before);
    clock.advance(0.21);
    EXPECT_EQ(orderIDs(), before);
    clock.advance(0.02);
    EXPECT_EQ(orderIDs(), (QStringList{before[1], before[0], before[2], before[3]}));

    // A second drag settles; an arrow press flushes it at once.
    mouse(list, QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(list, QEvent::MouseMove, start + QPointF(0, 5), Qt::LeftButton);
    mouse(list, QEvent::MouseMove, start + QPointF(0, 30), Qt::LeftButton);
    mouse(list, QEvent::MouseButtonRelease, start + QPointF(0, 30), Qt::NoButton);
    // The point lies on the up arrow of the last row.
    const QPointF down = list->buttonRect(3, B::up).center();
    mouse(list, QEvent::MouseButtonPress, down, Qt::LeftButton);
    mouse(list, QEvent::MouseButtonRelease, down, Qt::NoButton);
    // The pending drag is committed first, turning 1,0,2,3 back into 0,1,2,3; then the arrow swaps
    // the last two, giving 0,1,3,2.
    EXPECT_EQ(orderIDs(), (QStringList{before[0], before[1], before[3], before[2]}));
    // Lets the settling time pass to show that the flushed drag is not committed a second time.
    clock.advance(1);
    EXPECT_EQ(orderIDs(), (QStringList{before[0], before[1], before[3], before[2]}));
}

// Two ways in which a drop is written without waiting for the animation: reduced motion, where
// there is none, and hiding the page while one is running.
TEST_F(FinderMenuPageTest, OrderListReduceMotionAndHideFlush)
{
    FinderMenuSettingsView &view = makePage();
    view.show();
    FinderTemplateOrderList *list = view.orderList();
    list->resize(600, 8 * 44);
    const QStringList before = orderIDs();
    list->setReduceMotion(true);
    const QPointF start(200, 22);
    mouse(list, QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(list, QEvent::MouseMove, start + QPointF(0, 5), Qt::LeftButton);
    mouse(list, QEvent::MouseMove, start + QPointF(0, 50), Qt::LeftButton);
    EXPECT_EQ(list->drawnOffset(1), -44.0); // no spring: already in place
    mouse(list, QEvent::MouseButtonRelease, start + QPointF(0, 50), Qt::NoButton);
    // No clock advance comes before this check, so the release itself has stored the order.
    EXPECT_EQ(orderIDs().first(), before[1]);

    list->setReduceMotion(false);
    const QStringList second = orderIDs();
    mouse(list, QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(list, QEvent::MouseMove, start + QPointF(0, 5), Qt::LeftButton);
    mouse(list, QEvent::MouseMove, start + QPointF(0, 50), Qt::LeftButton);
    mouse(list, QEvent::MouseButtonRelease, start + QPointF(0, 50), Qt::NoButton);
    // The drop is still settling here; hiding must write it, or the user's move would be lost.
    view.hide();
    EXPECT_EQ(orderIDs().first(), second[1]);
}

// The rows drawn from their cached images and laid-out text cover the same
// pixels as rows painted afresh: at rest, hovered, lifted, mid-shift (rows
// between pixels), light and dark, and placed at an offset in the frame.
TEST_F(FinderMenuPageTest, OrderListPaintsTheSameFromItsCaches)
{
    edit([](FinderMenuPreferences &p) {
        p.enabledTemplates = {FinderNewFileTemplate::txt, FinderNewFileTemplate::markdown, FinderNewFileTemplate::word,
                              FinderNewFileTemplate::powerpoint};
        // A custom type joins the four built-in ones, so both sorts of row are compared; that
        // makes the five rows of the next resize.
        p.customTemplates = {{"yaml", true}};
    });
    FinderMenuSettingsView &view = makePage();
    view.show();
    FinderTemplateOrderList *list = view.orderList();
    list->setReduceMotion(false);
    list->resize(600, 5 * 44);
    // Renders the list into an image ten points larger each way, which leaves room for the offset
    // of 3,7. Direct and cached frames both get two passes, so whatever blends twice does so in
    // both.
    const auto frame = [&](bool cached, double ratio, QPoint at) {
        list->setCachesRows(cached);
        QImage image((list->size() + QSize(10, 10)) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(246, 246, 248)); // the card under the list
        for (int pass = 0; pass < 2; ++pass) // the second from the caches
            list->render(&image, at);
        return image;
    };
    // Returns the largest difference in one colour or alpha channel over all pixels, so a single
    // misplaced glyph shows. Both images must have the same size, as the second is read with the
    // bounds of the first.
    const auto maxDifference = [](const QImage &a, const QImage &b) {
        int worst = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
            const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                worst = std::max({worst, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                  std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
            }
        }
        return worst;
    };
    const auto compare = [&](const char *state) {
        // The widget's own pixel ratio: symbols are drawn for the device's.
        const double ratio = list->devicePixelRatioF();
        for (const QPoint at : {QPoint(0, 0), QPoint(3, 7)}) {
            const QImage direct = frame(false, ratio, at);
            const QImage cached = frame(true, ratio, at);
            // Shapes blended once more through an image may round apart by
            // one or two; text out of place or blended differently is 15 or more.
            EXPECT_LE(maxDifference(direct, cached), 2) << state << " at " << at.y();
        }
    };
    compare("rest");
    // Height 66 is the middle of the second row (44 + 22); no button is down, so this is a hover.
    mouse(list, QEvent::MouseMove, QPointF(200, 66), Qt::NoButton);
    compare("hovered");
    const QPointF start(200, 22);
    mouse(list, QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(list, QEvent::MouseMove, start + QPointF(0, 5), Qt::LeftButton);
    mouse(list, QEvent::MouseMove, start + QPointF(0, 71), Qt::LeftButton);
    clock.advance(0.07); // lifting, rows on their way
    // Proves that the row stands between whole pixels at this moment. Had the spring already
    // landed, the shifting comparison would repeat the resting case.
    ASSERT_NE(std::fmod(list->drawnOffset(1), 1.0), 0.0);
    compare("shifting");
    clock.advance(1);
    compare("lifted");
    // The scheme changes while the row is still held, so images cached in light colours must not
    // be reused.
    KitEnvironment::of(list).setColorScheme(ColorScheme::dark);
    compare("lifted dark");
    mouse(list, QEvent::MouseButtonRelease, start + QPointF(0, 71), Qt::NoButton);
    clock.advance(1);
    compare("dark after the drop");
}

// A pointer move mid-drag repaints the dragged row where it was and where it
// is (its shadow included), not the whole list; a new target slot adds the
// rows making room.
TEST_F(FinderMenuPageTest, OrderListRepaintsOnlyTheRowsThatMove)
{
    // Twelve rows leave untouched ones above and below the dragged row, where needless repainting
    // would show.
    edit([](FinderMenuPreferences &p) { p.enabledTemplates = FinderNewFileTemplates::allCases(); });
    FinderMenuSettingsView &view = makePage();
    view.show();
    // The window system has to expose the window before paint events arrive, so the measurement
    // cannot start earlier.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, TestSupport::eventBoundMs));
    FinderTemplateOrderList *list = view.orderList();
    list->setReduceMotion(false);
    list->resize(600, 12 * 44);
    // Adds up the regions of the paint events sent to the list. It returns false so that the list
    // still paints.
    struct PaintRecorder : QObject {
        QRegion painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } recorder;
    list->installEventFilter(&recorder);
    // The first round of events uses up paints already queued, which would otherwise count as
    // caused by the change; the second delivers those the change asked for.
    const auto paintedAfter = [&](const std::function<void()> &change) {
        QCoreApplication::processEvents();
        recorder.painted = {};
        change();
        QCoreApplication::processEvents();
        return recorder.painted.boundingRect();
    };
    const QPointF start(200, 5 * 44 + 22);
    mouse(list, QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(list, QEvent::MouseMove, start + QPointF(0, 5), Qt::LeftButton);
    clock.advance(1); // lifted
    const QRect move = paintedAfter([&] { mouse(list, QEvent::MouseMove, start + QPointF(0, 12), Qt::LeftButton); });
    EXPECT_FALSE(move.isEmpty());
    // The pointer went from 5 to 12, so the bound is one row of 44, the 7 points moved and 30 for
    // the shadow.
    EXPECT_LT(move.height(), 44 + 7 + 30) << move.top() << " " << move.bottom();
    // Rows 4 to 6 span 176 to 308, and the repaint around dragged row 5 must stay inside them.
    EXPECT_GT(move.top(), 4 * 44);
    EXPECT_LT(move.bottom(), 7 * 44);

    // One slot down: row 6 makes room (springing up), nothing far away.
    const QRect shift = paintedAfter([&] {
        mouse(list, QEvent::MouseMove, start + QPointF(0, 30), Qt::LeftButton);
        // Long enough for the spring of row 6 to ask for frames, short enough that it is still
        // moving.
        clock.advance(0.05);
    });
    EXPECT_GT(shift.top(), 4 * 44);
    EXPECT_LT(shift.bottom(), 8 * 44);
    mouse(list, QEvent::MouseButtonRelease, start + QPointF(0, 30), Qt::NoButton);
    // Lets the drop finish, so no commit is pending when the page is destroyed.
    clock.advance(1);
}

} // namespace
