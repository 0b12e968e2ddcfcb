/*
 * Drives the settings window's root view through the shared settings, the editor model and its
 * child widgets, and checks what reaches the stored settings, the pages and the sidebar. The
 * fixture builds the model on the settings and the root view on both. Pages, home slots, the image
 * chooser and the feedback sheet can be replaced through static setters, which outlast a test and
 * are therefore cleared in TearDown. Tests of the real image chooser queue their work with a zero
 * timer first, because opening the dialog blocks until it is closed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QHeaderView>

#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScrollArea>
#include <QTest>

#include "island/geometry/IslandShellLayout.h"
#include "kit/AppColor.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "launcher/ApplicationsProvider.h"
#include "launcher/quickapps/QuickAppsSettingsModel.h"
#include "launcher/quickapps/QuickAppsSettingsView.h"
#include "kit/settings/SettingsContentOpacity.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/SettingsRootView.h"
#include "settingswindow/SettingsSidebar.h"
#include "settingswindow/SettingsWindowGeometry.h"
#include "kit/AppButton.h"
#include "settingswindow/about/AboutView.h"
#include "settingswindow/about/AboutWidgets.h"
#include "settingswindow/about/FeedbackMailSheet.h"
#include "platform/testing/FakeAppearanceSource.h"
#include "settings_window_support.h"
#include "support/TestSupport.h"

namespace {

class RootViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<SettingsEditorModel>(*f.settings);
        toggles = 0;
        root = std::make_unique<SettingsRootView>(*f.settings, *model, nullptr, nullptr, f.screens, [this] { ++toggles; },
                                                  f.services());
        // The root view is resized but not shown: tests that look at isVisible(), grab pixels or
        // send clicks to it show it themselves.
        root->resize(980, 680);
    }
    void TearDown() override
    {
        // The root view goes first, while the factories its pages came from are still set. An
        // empty function removes each override; the setters are static and some overrides capture
        // a test's locals by reference, so one left behind could be called with dead references in
        // a later test.
        root.reset();
        for (SettingsPage page : SettingsPages::allPages())
            SettingsRootView::setPageFactory(page, {});
        for (auto slot : {SettingsHomeSlot::previewCard, SettingsHomeSlot::sideIconsCard,
                          SettingsHomeSlot::widgetsSection, SettingsHomeSlot::lyricsDisplay,
                          SettingsHomeSlot::playerSources})
            SettingsRootView::setSlotFactory(slot, {});
        SettingsRootView::setImageSourceChooser({});
        SettingsRootView::setFeedbackSheetFactory({});
    }

    // Declared first and so destroyed last: the model refers to its settings, and the root view to
    // both.
    SettingsFixture f;
    std::unique_ptr<SettingsEditorModel> model;
    std::unique_ptr<SettingsRootView> root;
    int toggles = 0;
};

TEST_F(RootViewTest, TriggersBecomePagesAndAreLowered)
{
    // The trigger acts as a one-shot request: raising it selects the page, and reading it back as
    // false shows that it was consumed, so it can be raised again.
    f.settings->home().setQuickAppsSettingsTrigger(true);
    EXPECT_EQ(model->selectedSettingsPage(), SettingsPage::quickApps);
    EXPECT_FALSE(f.settings->home().quickAppsSettingsTrigger());
    ASSERT_TRUE(root->currentPage());
    EXPECT_EQ(root->currentPage()->objectName(), QStringLiteral("quickAppsSettingsPage"));
    // The page edits the store the window was given (the island's).
    auto *quickAppsPage = qobject_cast<QuickAppsSettingsView *>(root->currentPage());
    ASSERT_TRUE(quickAppsPage);
    EXPECT_EQ(&quickAppsPage->model().store(), &f.stores->quickApps);

    // Raised while the window is closed: consumed when it shows, the last wins.
    root.reset();
    model->setSelectedSettingsPage(SettingsPage::general);
    const QSignalSpy quick(&f.settings->home(), &HomeSettings::quickAppsSettingsTriggerChanged);
    f.settings->blockSignals(true);
    f.settings->home().setQuickAppsSettingsTrigger(true);
    f.settings->home().setClipboardSettingsTrigger(true);
    f.settings->blockSignals(false);
    // No root view was there to handle the two flags, so both are still up here. Once the window
    // shows, the quick apps flag must be lowered too, although its page is not the one chosen.
    root = std::make_unique<SettingsRootView>(*f.settings, *model, nullptr, nullptr, f.screens, [] {}, f.services());
    root->show();
    EXPECT_EQ(model->selectedSettingsPage(), SettingsPage::clipboard);
    EXPECT_FALSE(f.settings->home().quickAppsSettingsTrigger());
    EXPECT_FALSE(f.settings->home().clipboardSettingsTrigger());
    EXPECT_EQ(root->currentPageKind(), SettingsPage::clipboard);
}

TEST_F(RootViewTest, TheApplicationsPageListsTheProviderTheWindowWasGiven)
{
    ApplicationsProvider provider(QStringList{}, *f.defaults);
    SettingsWindowServices services = f.services();
    services.applications = &provider;
    // The new root view is built before the assignment deletes the old one, so for a moment both
    // are attached to the same model.
    root = std::make_unique<SettingsRootView>(*f.settings, *model, nullptr, nullptr, f.screens, [] {}, services);
    model->setSelectedSettingsPage(SettingsPage::quickApps);
    auto *page = qobject_cast<QuickAppsSettingsView *>(root->currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(&page->provider(), &provider);
    // The provider is a local and the root view a fixture member that would outlive it until
    // TearDown, so the view is released here.
    root.reset();
}

TEST_F(RootViewTest, PagesComeFromFactoriesOrShowTheirEmptyState)
{
    model->setSelectedSettingsPage(SettingsPage::finderMenu);
    ASSERT_TRUE(root->currentPage());
    EXPECT_EQ(root->currentPage()->objectName(), QStringLiteral("emptySettingsPage"));

    int built = 0;
    SettingsRootView::setPageFactory(SettingsPage::about, [&built](const SettingsPageContext &context) {
        ++built;
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("aboutPage"));
        // The factory reads the window's environment through its context.
        EXPECT_EQ(&context.model.settings(), &context.settings);
        return page;
    });
    model->setSelectedSettingsPage(SettingsPage::about);
    EXPECT_EQ(root->currentPage()->objectName(), QStringLiteral("aboutPage"));
    EXPECT_TRUE(SettingsEnvironment::hasToggleMaximize(root->currentPage()));
    // The first call fetches the window's callback from the page's environment, the second pair of
    // parentheses runs it; the count in the fixture shows that it is the one given to the root
    // view.
    SettingsEnvironment::toggleMaximize(root->currentPage())();
    EXPECT_EQ(toggles, 1);
    // The page on show selected again: nothing is rebuilt.
    model->setSelectedSettingsPage(SettingsPage::about);
    EXPECT_EQ(built, 1);
    // Leaving the page and coming back builds it anew, taking the count from 1 to 2: the page is
    // not kept while another is shown.
    model->setSelectedSettingsPage(SettingsPage::home);
    model->setSelectedSettingsPage(SettingsPage::about);
    EXPECT_EQ(built, 2);
}

TEST_F(RootViewTest, EnvironmentFollowsTheFontAndTheHeldTier)
{
    // The font and the tier change after the page was built, so this checks that its environment
    // is updated in place, not just filled at construction.
    f.settings->general().setFontPreference(AppFontPreference::rounded);
    EXPECT_EQ(KitEnvironment::fontPreference(root->currentPage()), AppFontPreference::rounded);
    model->setLockedLayoutTier(SettingsLayoutTier::expanded);
    EXPECT_EQ(SettingsEnvironment::lockedLayoutTier(root->currentPage()), SettingsLayoutTier::expanded);
    model->setLockedLayoutTier(std::nullopt);
    EXPECT_FALSE(SettingsEnvironment::lockedLayoutTier(root->currentPage()));
}

TEST_F(RootViewTest, HomeSlotsAreDimmedWhileTheIslandIsOff)
{
    // A guarded pointer, as the page that takes the widget may delete it; it then reads null
    // rather than dangling.
    QPointer<QWidget> preview;
    SettingsRootView::setSlotFactory(SettingsHomeSlot::previewCard, [&preview](const SettingsPageContext &) {
        preview = new QWidget;
        return preview.data();
    });
    // The slot's factory is consulted when the home page is built, and choosing the page already
    // shown rebuilds nothing. Going by way of another page makes the home page be built with the
    // slot in place.
    model->setSelectedSettingsPage(SettingsPage::general);
    model->setSelectedSettingsPage(SettingsPage::home);
    ASSERT_TRUE(preview);
    root->show();
    QWidget *banner = root->currentPage()->findChild<QWidget *>(QStringLiteral("islandDisabledBanner"));
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(SettingsEnvironment::contentOpacity(preview), 1.0);
    f.settings->general().setIsIslandEnabled(false);
    EXPECT_TRUE(banner->isVisible());
    // Dimming travels as an opacity value in the environment, 0.62 with the island off and 1.0
    // with it on; no graphics effect may be attached to the slot's widget.
    EXPECT_DOUBLE_EQ(SettingsEnvironment::contentOpacity(preview), 0.62);
    EXPECT_EQ(preview->graphicsEffect(), nullptr);
}

TEST_F(RootViewTest, WidgetCountAndSettingsRouting)
{
    // Brings the model to a known start: whatever is enabled by default is toggled off. The second
    // loop then toggles each widget exactly once, which takes the count from 0 to 8.
    for (SettingsWidget w : SettingsWidgets::allWidgets()) {
        if (model->enabledWidgets().contains(w))
            model->toggleWidget(w);
    }
    EXPECT_EQ(root->enabledHomeWidgetCount(), 0);
    for (SettingsWidget w : SettingsWidgets::allWidgets())
        model->toggleWidget(w);
    EXPECT_EQ(root->enabledHomeWidgetCount(), 8);

    struct Case {
        SettingsWidget widget;
        SettingsPage page;
    };
    // Weather, mirror and device info have no page of their own here and lead to the shortcuts
    // page. The image card is not listed because it opens a chooser instead of a page.
    const Case cases[] = {{SettingsWidget::todo, SettingsPage::todo},
                          {SettingsWidget::music, SettingsPage::music},
                          {SettingsWidget::quickApps, SettingsPage::quickApps},
                          {SettingsWidget::shortcuts, SettingsPage::shortcuts},
                          {SettingsWidget::weather, SettingsPage::shortcuts},
                          {SettingsWidget::mirror, SettingsPage::shortcuts},
                          {SettingsWidget::deviceInfo, SettingsPage::shortcuts}};
    for (const Case &c : cases) {
        root->openWidgetSettings(c.widget);
        EXPECT_EQ(model->selectedSettingsPage(), c.page);
    }
}

TEST_F(RootViewTest, ImageCardChooser)
{
    f.settings->home().setShowImageCardModule(false);
    // An empty optional stands for a cancelled chooser. The write log is cleared after the
    // preparation above, so an entry in it would come from the cancelled call.
    SettingsRootView::setImageSourceChooser([](QWidget *, const QString &) { return std::optional<QString>(); });
    f.writes.clear();
    root->openWidgetSettings(SettingsWidget::imageCard);
    EXPECT_TRUE(f.writes.isEmpty());
    QString current;
    // The second argument is the source currently stored: empty on the first call, "/pics" on the
    // second, after the first call has saved it.
    SettingsRootView::setImageSourceChooser([&current](QWidget *, const QString &shown) {
        current = shown;
        return std::optional<QString>(QStringLiteral("/pics"));
    });
    root->openWidgetSettings(SettingsWidget::imageCard);
    EXPECT_EQ(f.settings->home().imageCardPath(), QStringLiteral("/pics"));
    EXPECT_EQ(f.settings->home().imageCardBookmarkData(), QByteArray("/pics"));
    EXPECT_TRUE(f.settings->home().showImageCardModule());
    EXPECT_EQ(current, QString()) << "nothing was chosen before";
    root->openWidgetSettings(SettingsWidget::imageCard);
    EXPECT_EQ(current, QStringLiteral("/pics")) << "the chooser is handed the chosen source";
}

// The system's chooser: its message in the dialog; it starts in the chosen
// folder, beside the chosen picture with it selected, or without a choice
// (or when the choice is gone) among the user's pictures; its filter shows
// every kind of picture the card shows, vector ones included, and its size
// column reads "大小"; cancelling changes nothing.
TEST_F(RootViewTest, TheImageChooserStartsAtTheChosenSourceAndShowsEveryPicture)
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(QDir().mkpath(pictures));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString album = dir.filePath(QStringLiteral("album"));
    ASSERT_TRUE(QDir().mkpath(album));
    const QString photo = QDir(album).filePath(QStringLiteral("photo.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(photo));
    TestSupport::writeFile(QDir(album).filePath(QStringLiteral("drawing.svg")),
                           "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
    TestSupport::writeFile(QDir(album).filePath(QStringLiteral("notes.txt")), "not a picture");
    struct Case {
        const char *name;
        QString source;
        QString directory; // where the dialog starts
        QString selected;  // the name selected there, if any
    };
    const Case cases[] = {
        {"nothing chosen", QString(), QDir(pictures).absolutePath(), QString()},
        {"a folder", album, album, QString()},
        {"a picture", photo, album, QStringLiteral("photo.png")},
        {"a folder since removed", dir.filePath(QStringLiteral("gone")), QDir(pictures).absolutePath(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.settings->home().setShowImageCardModule(false);
        f.settings->home().setImageCardPath(c.source);
        // Storing the case's source is itself a write, so the log is cleared only now; it must
        // still be empty once the dialog has been cancelled.
        f.writes.clear();
        QString message;
        QString directory;
        QStringList selected;
        QStringList listed;
        QString sizeColumn;
        // Queued before the call that opens the dialog, as that call returns only when the dialog
        // closes; the timer fires inside the dialog's own event loop. The captured locals are
        // still alive then, and reject() at the end lets the call return.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("imageChooserMessage")))
                message = label->isVisibleTo(dialog) ? label->text() : QString();
            directory = dialog->directory().absolutePath();
            selected = dialog->selectedFiles();
            auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            ASSERT_TRUE(list);
            sizeColumn = list->model()->headerData(1, Qt::Horizontal).toString();
            if (directory == album) {
                // The names the list shows, once the folder is read.
                const auto names = [&] {
                    QStringList names;
                    QAbstractItemModel *model = list->model();
                    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
                        names << model->index(row, 0, list->rootIndex()).data().toString();
                    names.sort();
                    return names;
                };
                // The file system model reads the folder on another thread. Waiting for at least
                // two names, not exactly two, lets a third name that slipped through the filter
                // appear in the comparison below instead of as a timeout.
                EXPECT_TRUE(QTest::qWaitFor([&] { return names().size() >= 2; }, TestSupport::eventBoundMs));
                listed = names();
            }
            dialog->reject();
        });
        root->openWidgetSettings(SettingsWidget::imageCard);
        EXPECT_EQ(message, QStringLiteral("选择文件夹后，灵动岛会循环展示其中的图片。"));
        EXPECT_EQ(directory.toStdString(), c.directory.toStdString());
        if (!c.selected.isEmpty()) {
            ASSERT_EQ(selected.size(), 1);
            EXPECT_EQ(QFileInfo(selected.first()).fileName(), c.selected);
        }
        if (c.directory == album) {
            EXPECT_EQ(listed, (QStringList{QStringLiteral("drawing.svg"), QStringLiteral("photo.png")}));
        }
        EXPECT_EQ(sizeColumn, QStringLiteral("大小"));
        EXPECT_TRUE(f.writes.isEmpty());
    }
}

// The dialog's own button chooses, and says "选择" throughout: with a
// picture selected, with a folder selected (not "打开", which reads as going
// in) and inside a folder with nothing selected (the folder the user is in).
TEST_F(RootViewTest, TheImageChooserChoosesAPictureAFolderOrTheFolderTheUserIsIn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("photos")));
    const QString photos = QDir(dir.path()).filePath(QStringLiteral("photos"));
    const QString picture = QDir(photos).filePath(QStringLiteral("pic.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    struct Case {
        const char *name;
        QString shown;    // the folder the dialog shows
        QString selected; // none: nothing selected
        QString chosen;
    };
    // In the middle case the dialog shows the parent and the folder is only selected: choosing
    // must return that folder, not go into it.
    for (const Case &c : {Case{"picture", photos, picture, picture}, Case{"folder", dir.path(), photos, photos},
                          Case{"folder shown", photos, QString(), photos}}) {
        SCOPED_TRACE(c.name);
        f.settings->home().setImageCardPath(QString());
        QString label;
        bool enabled = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            dialog->setDirectory(c.shown);
            if (!c.selected.isEmpty()) {
                // Clicked in the list, once the folder's listing has it.
                auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
                ASSERT_TRUE(list);
                const QString name = QFileInfo(c.selected).fileName();
                QModelIndex entry;
                // Two conditions, since the row can be in the model before the view has laid it
                // out, and a click needs a non-empty rectangle to aim at.
                ASSERT_TRUE(QTest::qWaitFor([&] {
                    const QModelIndexList found = list->model()->match(list->model()->index(0, 0, list->rootIndex()),
                                                                       Qt::DisplayRole, name, 1, Qt::MatchExactly);
                    entry = found.isEmpty() ? QModelIndex() : found.first();
                    return entry.isValid() && !list->visualRect(entry).isEmpty();
                }));
                // visualRect() is in viewport coordinates, so the click goes to the viewport. A
                // click, unlike setting the selection from code, takes the same path through the
                // dialog as the user's.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
                ASSERT_TRUE(list->selectionModel()->isSelected(entry));
            }
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            ASSERT_TRUE(buttons);
            QPushButton *choose = buttons->button(QDialogButtonBox::Open);
            ASSERT_TRUE(choose);
            label = choose->text();
            enabled = choose->isEnabled();
            // The dialog is closed on either path, as openWidgetSettings() would not return
            // otherwise; a disabled button is then reported by the check on enabled.
            if (enabled)
                choose->click();
            else
                dialog->reject();
        });
        root->openWidgetSettings(SettingsWidget::imageCard);
        EXPECT_EQ(label.toStdString(), "选择");
        EXPECT_TRUE(enabled);
        EXPECT_EQ(QDir::cleanPath(f.settings->home().imageCardPath()).toStdString(),
                  QDir::cleanPath(c.chosen).toStdString());
    }
}

// The chooser's list speaks the window's language, whatever the system's
// locale: a folder's type reads "文件夹", a picture's "PNG 图像", dates are
// written the Chinese way; and the size, type and date columns show their
// whole texts.
TEST_F(RootViewTest, TheImageChoosersListIsChineseWithWholeColumns)
{
    QTemporaryDir dir;
    // The long name makes the name column compete for width with the three columns measured below.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("一个很长名字的文件夹 with a long name")));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(image.save(picture));
    struct Row {
        QString type;
        QString date;
        // Zero or less means the text fits: 80 pixels of text in a 100 pixel column give -20,
        // while 110 give 10 and are cut.
        QList<int> shortfall; // text width minus column width, for size, type and date
    };
    QHash<QString, Row> rows;
    bool detailShown = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->setDirectory(dir.path());
        auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_TRUE(list);
        detailShown = list->isVisible();
        QAbstractItemModel *model = list->model();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(list->rootIndex()) == 2; },
                                    TestSupport::eventBoundMs));
        // Lets the events queued by the arriving rows run, so the widths are measured after the
        // view has reacted to the complete listing.
        QCoreApplication::processEvents();
        for (int r = 0; r < 2; ++r) {
            const QModelIndex name = model->index(r, 0, list->rootIndex());
            Row row{name.siblingAtColumn(2).data().toString(), name.siblingAtColumn(3).data().toString(), {}};
            // Column 0, the name, is not measured: it may be shortened in favour of the others.
            for (int column = 1; column <= 3; ++column)
                row.shortfall << list->fontMetrics().horizontalAdvance(name.siblingAtColumn(column).data().toString())
                                     - list->header()->sectionSize(column);
            rows.insert(name.data().toString(), row);
        }
        dialog->reject();
    });
    root->openWidgetSettings(SettingsWidget::imageCard);
    EXPECT_TRUE(detailShown) << "the detail list is shown";
    // Has to be fatal: value() returns an empty row for a missing name, and its empty shortfall
    // list would pass the width checks unseen.
    ASSERT_EQ(rows.size(), 2);
    const Row folder = rows.value(QStringLiteral("一个很长名字的文件夹 with a long name"));
    const Row file = rows.value(QStringLiteral("picture.png"));
    EXPECT_EQ(folder.type, QStringLiteral("文件夹"));
    EXPECT_EQ(file.type, QStringLiteral("PNG 图像"));
    // Month and day are written without a leading zero, the hour and minute with one. The expected
    // text comes from the file itself, so it does not depend on when the test runs.
    EXPECT_EQ(file.date, QFileInfo(picture).lastModified().toString(QStringLiteral("yyyy/M/d HH:mm")));
    for (const Row &row : {folder, file}) {
        for (const int shortfall : row.shortfall)
            EXPECT_LE(shortfall, 0) << row.type.toStdString() << ": a column is cut";
    }
}

TEST_F(RootViewTest, ModuleMovesAndSteps)
{
    // Three modules are switched on explicitly, as the moves below need at least a first, a second
    // and a distinct last place.
    f.settings->home().setShowWeatherModule(true);
    f.settings->home().setShowMediaModule(true);
    f.settings->home().setShowTodoModule(true);
    const QList<IslandPanelModule> start = IslandShellLayout::visibleModules(*f.settings);
    ASSERT_GE(start.size(), 3);
    f.writes.clear();
    root->moveModule(start[1], start[1], false);              // onto itself
    root->stepModule(start.first(), -1);                       // before the first place
    root->stepModule(start.last(), 1);                         // past the last place
    root->stepModule(IslandPanelModule::mirror, 1);            // not visible
    EXPECT_FALSE(f.writes.contains(QStringLiteral("settings.moduleOrder")));

    root->stepModule(start[0], 1);
    // From A, B, C the step gives B, A, C. Moving B onto the last module then gives A, C, B: it
    // takes the place behind the target and the rest close up.
    QList<IslandPanelModule> expected = start;
    expected.swapItemsAt(0, 1);
    EXPECT_EQ(IslandShellLayout::visibleModules(*f.settings), expected);
    root->moveModule(expected[0], expected.last(), false);     // moving down lands after the target
    expected.move(0, expected.size() - 1);
    EXPECT_EQ(IslandShellLayout::visibleModules(*f.settings), expected);
}

TEST_F(RootViewTest, MusicResetRewritesTheDesktopLyricsKeysButNotThePlayers)
{
    f.settings->music().setAllowSpotifyAccess(true);
    f.settings->music().setCapsuleLyricsWidth(600);
    // The values above were set directly on the settings, behind the model, so it reloads before
    // the reset; otherwise it could still hold the old ones.
    model->reloadFromSettings();
    f.writes.clear();
    root->resetMusicDisplayDefaults();
    // The write log is checked, not just the values: the reset must write each of these keys, even
    // though only the width was changed here.
    for (const char *key : {"settings.desktopLyricsPosition", "settings.desktopLyricsColorMode",
                            "settings.desktopLyricsLineCount", "settings.desktopLyricsInteractionEnabled",
                            "settings.capsuleLyricsWidth"})
        EXPECT_TRUE(f.writes.contains(QLatin1String(key))) << key;
    // The keys that allow access to players share a prefix, and none may be in the log; comparing
    // only the value would miss a rewrite with the same content.
    for (const QString &key : f.writes)
        EXPECT_FALSE(key.startsWith(QLatin1String("settings.allow"))) << key.toStdString();
    EXPECT_TRUE(f.settings->music().allowSpotifyAccess());
    EXPECT_EQ(f.settings->music().capsuleLyricsWidth(), 460);
    EXPECT_EQ(f.settings->music().lyricsPresentationMode(), LyricsPresentationMode::desktop);
}

TEST_F(RootViewTest, FeedbackSheetFollowsTheModel)
{
    int closes = 0;
    std::function<void()> close;
    SettingsRootView::setFeedbackSheetFactory([&](const SettingsPageContext &, std::function<void()> onClose) {
        // Keeps the callback the root view hands to the sheet, so the test can close the sheet the
        // way the sheet itself would.
        close = onClose;
        ++closes;
        return new QWidget;
    });
    root->show();
    model->setShowFeedbackSheet(true);
    ASSERT_TRUE(root->feedbackSheet());
    close();
    EXPECT_FALSE(model->showFeedbackSheet());
    model->setShowFeedbackSheet(true);
    ASSERT_TRUE(root->feedbackSheet());
    // Dismissed by the window manager.
    delete root->feedbackSheet();
    // The sheet vanished without calling its callback, yet the flag must drop; if it stayed up,
    // raising it again would be no change and might open nothing.
    EXPECT_FALSE(model->showFeedbackSheet());
}

TEST_F(RootViewTest, AboutPageAndFeedbackSheetAreBuiltIn)
{
    root->show();
    model->setSelectedSettingsPage(SettingsPage::about);
    auto *about = qobject_cast<AboutView *>(root->currentPage());
    ASSERT_TRUE(about);
    // The page's feedback row asks the model for the sheet.
    about->feedbackRow()->click();
    EXPECT_TRUE(model->showFeedbackSheet());
    auto *sheet = qobject_cast<FeedbackMailSheet *>(root->feedbackSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->supportEmail(), SettingsRootView::supportEmail());
    sheet->closeButton()->click();
    EXPECT_FALSE(model->showFeedbackSheet());
}

TEST_F(RootViewTest, SidebarSearchAndCollapse)
{
    SettingsSidebar *sidebar = root->sidebar();
    root->show();
    // Blanks are text but not a query: the clear button appears, while the page list stays in
    // place of results.
    sidebar->setSearchText(QStringLiteral("   "));
    EXPECT_FALSE(sidebar->hasSearchQuery());
    EXPECT_TRUE(sidebar->searchField()->clearButton()->isVisible());
    EXPECT_TRUE(sidebar->pageList()->isVisible());

    sidebar->setSearchText(QStringLiteral("首页"));
    EXPECT_TRUE(sidebar->resultsList()->isVisible());
    ASSERT_EQ(sidebar->resultRows().size(), 3);
    for (SettingsSearchResultRow *row : sidebar->resultRows())
        EXPECT_TRUE(row->isHighlighted());
    // The name a page has in the code is not a search term by itself: nothing is found here,
    // although "finder" below matches one page.
    sidebar->setSearchText(QStringLiteral("general"));
    EXPECT_TRUE(sidebar->noResultsView());
    EXPECT_TRUE(sidebar->resultRows().isEmpty());

    sidebar->setSearchText(QStringLiteral("finder"));
    ASSERT_EQ(sidebar->resultRows().size(), 1);
    sidebar->resultRows().first()->click();
    EXPECT_EQ(model->selectedSettingsPage(), SettingsPage::finderMenu);
    EXPECT_TRUE(sidebar->searchText().isEmpty());
    EXPECT_TRUE(sidebar->pageList()->isVisible());
    EXPECT_TRUE(sidebar->rowFor(SettingsPage::finderMenu)->isSelected());

    sidebar->setSearchText(QStringLiteral("音乐"));
    sidebar->toggleSidebar();
    EXPECT_TRUE(sidebar->isCollapsed());
    EXPECT_TRUE(sidebar->searchText().isEmpty());
    EXPECT_FALSE(sidebar->hasSearchQuery());
    EXPECT_EQ(sidebar->collapseButton()->title(), QStringLiteral("展开边栏"));
    // The width is animated on the virtual clock; one second carries it to its end, 64 collapsed
    // and 192 expanded.
    f.clock.advance(1);
    EXPECT_EQ(sidebar->width(), 64);
    EXPECT_EQ(sidebar->rowFor(SettingsPage::music)->toolTip(), QStringLiteral("音乐"));
    sidebar->expandAndFocusSearch();
    EXPECT_FALSE(sidebar->isCollapsed());
    f.clock.advance(1);
    EXPECT_EQ(sidebar->width(), 192);
}

// At the window's smallest height the page list cannot show every row: the
// selected one is scrolled into view, whether it is chosen (from the model,
// as a link or the island's buttons do) or the window is made shorter.
TEST_F(RootViewTest, TheSidebarScrollsToTheSelectedPageWhenTheWindowIsShort)
{
    SettingsSidebar *sidebar = root->sidebar();
    QScrollArea *list = sidebar->pageList();
    const auto wholeInView = [list, sidebar](SettingsPage page) {
        SidebarItemView *row = sidebar->rowFor(page);
        // The whole row has to fit: its rectangle is mapped to the viewport, so scrolling shifts
        // it, and a row cut at the edge fails.
        const QRect shown(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
        return list->viewport()->rect().contains(shown);
    };
    root->resize(SettingsWindowGeometry::minimumSize);
    root->show();
    // Delivers the posted layout work now, since positions read before that can be out of date.
    // The same is done after the resizes and selections below.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(wholeInView(SettingsPage::home));
    ASSERT_FALSE(wholeInView(SettingsPage::about)) << "the list is taller than the window: nothing to test";
    // From the far end back to the start and on, so the list has to scroll in both directions.
    for (const SettingsPage page : {SettingsPage::about, SettingsPage::home, SettingsPage::general}) {
        SCOPED_TRACE(SettingsPages::title(page).toStdString());
        model->setSelectedSettingsPage(page);
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(wholeInView(page));
    }

    // Selected in a tall window, then made short.
    root->resize(980, 900);
    QCoreApplication::sendPostedEvents();
    // Chosen while the window is tall, so the later change of height alone must bring the row into
    // view.
    model->setSelectedSettingsPage(SettingsPage::about);
    root->resize(SettingsWindowGeometry::minimumSize);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(wholeInView(SettingsPage::about));
}

// The search field's placeholder stays readable on the field after a switch
// between light and dark while the window is open.
TEST_F(RootViewTest, TheSearchPlaceholderFollowsASchemeSwitch)
{
    FakeAppearanceSource appearance(ColorSchemePreference::light);
    Theme::instance();
    root->show();
    SettingsSearchField *field = root->sidebar()->searchField();
    // Taken from the window, where the field lies on the sidebar's ground.
    const auto placeholderContrast = [this, field] {
        // Grabs the same area with and without the placeholder, so what differs is the text's own
        // ink and the contrast is measured against the ground really painted. The text is put back
        // afterwards, as the next round needs it.
        QLineEdit *edit = field->lineEdit();
        const QRect area(field->mapTo(root.get(), QPoint()), field->size());
        const QImage shown = root->grab(area).toImage();
        const QString placeholder = edit->placeholderText();
        edit->setPlaceholderText(QString());
        const QImage bare = root->grab(area).toImage();
        edit->setPlaceholderText(placeholder);
        return TestSupport::inkContrast(shown, bare);
    };
    // Light comes twice, so the way back from dark is tested as well as the way there.
    for (const ColorSchemePreference scheme :
         {ColorSchemePreference::light, ColorSchemePreference::dark, ColorSchemePreference::light}) {
        appearance.setColorSchemePreference(scheme);
        EXPECT_GT(placeholderContrast(), 60) << (scheme == ColorSchemePreference::dark ? "dark" : "light");
        EXPECT_EQ(field->lineEdit()->palette().color(QPalette::PlaceholderText),
                  AppColor::textTertiary().resolve(field));
    }
}

TEST_F(RootViewTest, EveryPageIsInExactlyOneSidebarGroup)
{
    // A page added to SettingsPage and its table but to no group would have
    // no row in the sidebar; one in two groups would have two.
    QHash<SettingsPage, QStringList> groupsOf;
    // Counts every entry, duplicates and pages missing from the table included. Once each page of
    // the table is known to be in one group, a surplus can only come from a page outside it: with
    // 10 pages in the table, 11 rows.
    int rows = 0;
    for (const SettingsSidebar::NavigationGroup &group : SettingsSidebar::navigationGroups()) {
        EXPECT_FALSE(group.pages.isEmpty()) << group.id.toStdString();
        for (SettingsPage page : group.pages) {
            groupsOf[page] << group.id;
            ++rows;
        }
    }
    for (SettingsPage page : SettingsPages::allPages())
        EXPECT_EQ(groupsOf.value(page).size(), 1)
            << SettingsPages::title(page).toStdString() << " is in "
            << groupsOf.value(page).join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(rows, SettingsPages::allPages().size()) << "a group lists a page that is not in the page table";

    // The sidebar shows one row per page, with the page's title.
    SettingsSidebar *sidebar = root->sidebar();
    for (SettingsPage page : SettingsPages::allPages()) {
        SidebarItemView *row = sidebar->rowFor(page);
        ASSERT_TRUE(row) << SettingsPages::title(page).toStdString();
        EXPECT_EQ(row->title(), SettingsPages::title(page));
    }
    // Looking pages up one by one would miss surplus rows, so the row widgets in the list are
    // counted too.
    EXPECT_EQ(sidebar->pageList()->findChildren<SidebarItemView *>().size(), SettingsPages::allPages().size());
}

TEST_F(RootViewTest, DoubleClickOnTheStripToggles)
{
    root->show();
    // The double click reaches the callback given in SetUp; the single click after it must leave
    // the count at 1.
    QTest::mouseDClick(root->sidebar()->titleStrip(), Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    QTest::mouseClick(root->sidebar()->titleStrip(), Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
}

} // namespace
