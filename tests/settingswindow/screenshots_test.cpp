// Renderings of the settings window for review by eye (test-output folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "platform/testing/FakeScreenSource.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/SettingsRootView.h"
#include "settingswindow/SettingsSidebar.h"
#include "settings_window_support.h"
#include "support/LayoutCheck.h"

namespace {

// Settles the widget, grabs it as it stands and writes the image under the given name, replacing
// one left by an earlier run. A failed ASSERT leaves only this helper, so the test goes on to the
// next image.
void save(QWidget &widget, const QString &name)
{
    // processEvents does not deliver deferred deletes when no event loop runs, so widgets handed
    // to deleteLater would still be in the picture without this call.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    // The second pass handles what the first one posted, such as a layout that follows a resize.
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    ASSERT_TRUE(image.save(TestSupport::outputDirectory(QStringLiteral("settingswindow")) + QLatin1Char('/') + name));
}

TEST(SettingsScreenshotsTest, PagesInThreeTiersAndTheSidebarStates)
{
    SettingsFixture f;
    FakeScreenSource screens({FakeScreenSource::plainScreen()});
    const struct {
        ColorScheme scheme;
        const char *name;
    } schemes[] = {{ColorScheme::light, "light"}, {ColorScheme::dark, "dark"}};
    const struct {
        int width;
        const char *name;
    } tiers[] = {{780, "compact"}, {980, "regular"}, {1400, "expanded"}};
    for (const auto &scheme : schemes) {
        // The model is new for each scheme, while the settings and the clock in f carry over from
        // light to dark.
        SettingsEditorModel model(*f.settings);
        QWidget frame;
        KitEnvironment::of(&frame).setColorScheme(scheme.scheme);
        // A child widget does not follow its parent's size by itself, so each resize of the frame
        // is followed by one of the root.
        auto *root = new SettingsRootView(*f.settings, model, nullptr, nullptr, screens, [] {}, {}, &frame);
        frame.show();
        for (const auto &tier : tiers) {
            frame.resize(tier.width, 900);
            root->resize(frame.size());
            for (SettingsPage page : {SettingsPage::home, SettingsPage::music, SettingsPage::general}) {
                model.setSelectedSettingsPage(page);
                // Three pages, three tiers and two schemes give 18 images, named like
                // home_compact_light.png if the page's raw value is home.
                save(frame, QStringLiteral("%1_%2_%3.png")
                                .arg(SettingsPages::rawValue(page), QLatin1String(tier.name), QLatin1String(scheme.name)));
                // The sidebar's empty part below its rows is drawn in the scheme.
                const QImage sidebar = root->sidebar()->grab().toImage();
                // Samples the middle column at three quarters of the height: row 675 of an image
                // 900 pixels high. Lightness runs from 0 to 255, and the gap between the two
                // bounds keeps a middling grey from passing in either scheme.
                const int lightness =
                    sidebar.pixelColor(sidebar.width() / 2, sidebar.height() * 3 / 4).lightness();
                if (scheme.scheme == ColorScheme::dark)
                    EXPECT_LT(lightness, 90) << tier.name;
                else
                    EXPECT_GT(lightness, 170) << tier.name;
            }
        }
        frame.resize(980, 680);
        root->resize(frame.size());
        f.settings->general().setIsIslandEnabled(false);
        model.setSelectedSettingsPage(SettingsPage::home);
        save(frame, QStringLiteral("home_island_off_%1.png").arg(QLatin1String(scheme.name)));
        // Switched on again because the later images and the dark pass use the same settings.
        f.settings->general().setIsIslandEnabled(true);
        model.setSelectedSettingsPage(SettingsPage::finderMenu);
        save(frame, QStringLiteral("empty_page_%1.png").arg(QLatin1String(scheme.name)));
        root->sidebar()->setSearchText(QStringLiteral("app"));
        save(frame, QStringLiteral("search_results_%1.png").arg(QLatin1String(scheme.name)));
        // The index has no entry for this word although a page goes by that name;
        // SettingsSearchTest expects the same empty result.
        root->sidebar()->setSearchText(QStringLiteral("general"));
        save(frame, QStringLiteral("search_no_results_%1.png").arg(QLatin1String(scheme.name)));
        root->sidebar()->toggleSidebar();
        // One second on the virtual clock takes the sidebar past its collapse without real
        // waiting.
        f.clock.advance(1);
        save(frame, QStringLiteral("sidebar_collapsed_%1.png").arg(QLatin1String(scheme.name)));
        // The rows fit the collapsed sidebar: the selected pill keeps its rounded ends.
        EXPECT_TRUE(LayoutCheck::clean(root->sidebar(), {}, LayoutCheck::Schemes::asShown));
        delete root;
    }
}

} // namespace
