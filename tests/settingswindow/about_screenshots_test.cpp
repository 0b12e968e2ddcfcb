// Renderings of the about page, its documents and the feedback sheet for
// review by eye (test-output folder).
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QList>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/update/AppUpdateController.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/AppColor.h"
#include "kit/AppSurface.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/Theme.h"
#include "platform/testing/MemoryPasteboard.h"
#include "settingswindow/about/AboutLegalDocumentView.h"
#include "settingswindow/about/AboutView.h"
#include "settingswindow/about/AboutViewModel.h"
#include "settingswindow/about/AboutWidgets.h"
#include "settingswindow/about/FeedbackMailSheet.h"
#include "support/TestSupport.h"
#include "kit/ThinScrollBar.h"
#include "support/LayoutCheck.h"

namespace {

// The device pixels of `picture` in `area` (points), outside `skip`, that
// differ from `expected` by more than `tolerance` in a channel.
int differingPixels(const QImage &picture, const QImage &expected, const QRect &area, const QList<QRect> &skip,
                    int tolerance)
{
    // `area` and `skip` are in points while a grabbed picture is indexed in device pixels, so
    // every coordinate is scaled by this ratio; `expected` must have the same size and ratio, as
    // only the bounds of `picture` are checked below.
    const double dpr = picture.devicePixelRatio();
    int differing = 0;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: an area with top 10 and
    // height 20 has bottom 29, and at a ratio of 2 the rows 20 to 59 are read.
    for (int y = int(area.top() * dpr); y < int((area.bottom() + 1) * dpr); ++y) {
        for (int x = int(area.left() * dpr); x < int((area.right() + 1) * dpr); ++x) {
            // The pixel's centre is taken back to points to be compared with `skip`: at a ratio of
            // 2, column 21 lies at 10.75.
            const QPointF at = QPointF(x + 0.5, y + 0.5) / dpr;
            // Pixels beyond the picture's edge are passed over, so an area may reach past the
            // frame; one lying wholly outside it counts 0 differences.
            if (!picture.rect().contains(x, y)
                || std::any_of(skip.begin(), skip.end(), [&](const QRect &r) { return QRectF(r).contains(at); }))
                continue;
            const QColor a = picture.pixelColor(x, y);
            const QColor b = expected.pixelColor(x, y);
            // The largest gap of the three channels decides and alpha is ignored: (100, 100, 100)
            // against (100, 103, 99) has a gap of 3, which counts at a tolerance of 2 but not of
            // 3.
            if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())})
                > tolerance)
                ++differing;
        }
    }
    return differing;
}

// A picture that cannot be written ends only this helper, because ASSERT returns from the function
// it stands in: the layout check is then skipped, yet the calling test goes on to its next
// picture.
void save(QWidget &widget, const QString &name)
{
    // Widgets handed to deleteLater() are removed explicitly, since processEvents() does not do
    // that by itself and they could still be in the picture. The two passes after it let events
    // posted during the first, such as layout requests, be handled too.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    ASSERT_TRUE(image.save(TestSupport::outputDirectory(QStringLiteral("settingswindow")) + QLatin1Char('/') + name));
    EXPECT_TRUE(LayoutCheck::clean(&widget, {widget.size()}, LayoutCheck::Schemes::asShown)) << name.toStdString();
}

} // namespace

// Each scheme gets a new frame, page and sheets, while the clock, store, updater and pasteboard
// serve both rounds. What the light round leaves in them is therefore still there when the dark
// round starts.
TEST(AboutScreenshotsTest, PageDocumentsAndSheetInBothAppearances)
{
    VirtualScheduler clock;
    QTemporaryDir dir;
    // The file has to exist before UserDefaults is built on its path, so that the settings start
    // from an empty JSON object.
    TestSupport::writeFile(dir.filePath(QStringLiteral("defaults.json")), "{}");
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    AppDiagnosticStore store(defaults);
    AppUpdateController updater(defaults);
    MemoryPasteboard pasteboard;
    for (const auto &[scheme, suffix] : {std::pair{ColorScheme::light, "light"}, std::pair{ColorScheme::dark, "dark"}}) {
        QWidget frame;
        KitEnvironment::of(&frame).setColorScheme(scheme);
        frame.resize(820, 1020);
        auto *model = new AboutViewModel(&store, &pasteboard);
        auto *page = new AboutView([] {}, model, &updater, nullptr, nullptr, &frame);
        // No layout manages the page inside the frame, so it is given the frame's size by hand.
        page->resize(frame.size());
        frame.show();
        // Only the first round can show a page without a failure: the store outlives the round,
        // and a failure is recorded in it further down.
        if (scheme == ColorScheme::light) {
            save(frame, QStringLiteral("about_no_failure_%1.png").arg(QLatin1String(suffix)));
            // The app icon's shadow falls below the tile, not cut to it.
            const auto *icon = page->findChild<AppBrandIconView *>();
            ASSERT_NE(icon, nullptr);
            const QRect tile(icon->mapTo(&frame, QPoint(0, 0)), icon->size());
            const QImage picture = frame.grab().toImage();
            const int below = tile.bottom() + 4;
            // From here to the end of the block `page` is a grey level that hides the widget
            // pointer of the same name. It is sampled in the same row as the point under the tile,
            // 60 to the right of it; with a level of 245 the shadow must bring the pixel to 241 or
            // less.
            const int page = qGray(picture.pixel(tile.right() + 60, below));
            EXPECT_LE(qGray(picture.pixel(tile.center().x(), below)), page - 4) << "under the tile";
            EXPECT_LE(qGray(picture.pixel(tile.left() + 6, tile.bottom())), page - 4) << "beside a rounded corner";
        }
        {
            // The icon's shadow is the kit's shadow of the tile's shape,
            // blurred by 12, 5 below the tile, black at 12 % (none in the
            // dark scheme): around the tile, wherever no text lies, the
            // picture is the page without the shadow under exactly that
            // shadow, pixel for pixel (a blur of 11 or 13 differs).
            const auto *icon = page->findChild<AppBrandIconView *>();
            ASSERT_NE(icon, nullptr);
            ShapeShadowCaster *caster = ShapeShadowCaster::of(icon->parentWidget());
            ASSERT_NE(caster, nullptr);
            const QRect tile(icon->mapTo(&frame, QPoint(0, 0)), icon->size());
            const QImage picture = frame.grab().toImage();
            // The caster is hidden just for the second grab, which gives the page without its
            // shadow, and shown again at once because the pictures saved later need it.
            caster->hide();
            QImage expected = frame.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            caster->show();
            const Painting::Shadow shadow = scheme == ColorScheme::light
                                                ? Painting::Shadow{blackColor(0.12), 12, QPointF(0, 5)}
                                                : Painting::Shadow{};
            // When the shadow is not visible nothing is painted, so the page must look the same
            // with its caster shown and hidden.
            if (shadow.isVisible()) {
                QPainter painter(&expected);
                Painting::drawShadow(painter, QRectF(tile), 0.22 * tile.width(), shadow);
            }
            // The expected shadow is painted over a finished picture and so may tint the tile and
            // the letters as well; those areas are left out of the comparison.
            QList<QRect> skip{tile};
            for (const KitTextLabel *text : page->findChildren<KitTextLabel *>())
                if (text->isVisible())
                    skip.append(QRect(text->mapTo(&frame, QPoint(0, 0)), text->size()));
            // The compared area reaches 36 below the tile but 30 on the other sides, as the shadow
            // is shifted downwards. A tolerance of 0 makes a single level in one channel a
            // failure.
            EXPECT_EQ(differingPixels(picture, expected, tile.adjusted(-30, -30, 30, 36), skip, 0), 0)
                << suffix << ": the icon's shadow";
        }
        store.record(QStringLiteral("文件"), QStringLiteral("移动文件失败"), QStringLiteral("Permission denied (13)"),
                     clock.wallClock());
        save(frame, QStringLiteral("about_failure_%1.png").arg(QLatin1String(suffix)));
        page->diagnosticsRow()->click();
        save(frame, QStringLiteral("about_copied_%1.png").arg(QLatin1String(suffix)));
        // The page in the settings window at its default and narrowest sizes.
        EXPECT_TRUE(LayoutCheck::clean(page, {QSize(788, 680), QSize(588, 560)}, LayoutCheck::Schemes::asShown));

        for (const auto &[info, name] : {std::pair{AboutViewModel::LegalInfo::privacy, "privacy"},
                                         std::pair{AboutViewModel::LegalInfo::license, "license"}}) {
            // The sheet is a child of `frame` although both live on the stack: declared later, it
            // is destroyed first and leaves the frame's children, so the frame does not delete it
            // again.
            AboutLegalDocumentView sheet(info, &frame);
            sheet.show();
            save(sheet, QStringLiteral("legal_%1_%2.png").arg(QLatin1String(name), QLatin1String(suffix)));
            {
                // The kit's thin bar: beside its knob, only the sheet's own ground.
                auto *bar = qobject_cast<ThinScrollBar *>(sheet.scrollArea()->verticalScrollBar());
                ASSERT_NE(bar, nullptr) << name;
                ASSERT_TRUE(bar->isVisible()) << name;
                const QImage shot = sheet.grab().toImage();
                const double dpr = shot.devicePixelRatio();
                const QRect onSheet(bar->mapTo(&sheet, QPoint(0, 0)), bar->size());
                // The knob's rectangle is in the bar's coordinates and is moved into the sheet's;
                // the extra point on each side keeps its soft edges out of the count.
                const QRectF knob = bar->knobRect().translated(onSheet.topLeft()).adjusted(-1, -1, 1, 1);
                const QPoint groundAt(6, onSheet.center().y()); // in the content's margin
                const int ground = shot.pixelColor(groundAt * dpr).lightness();
                int differing = 0;
                // One ground pixel is the reference for the whole bar here, compared by lightness:
                // with a ground of 250, a pixel of 238 still passes and one of 237 is counted.
                for (int y = int(onSheet.top() * dpr); y < int((onSheet.bottom() + 1) * dpr); ++y)
                    for (int x = int(onSheet.left() * dpr); x < int((onSheet.right() + 1) * dpr); ++x)
                        if (!knob.contains(QPointF(x + 0.5, y + 0.5) / dpr)
                            && std::abs(shot.pixelColor(x, y).lightness() - ground) > 12)
                            ++differing;
                EXPECT_EQ(differing, 0) << name << " " << suffix << ": the bar's track is drawn";
            }
            // The document is stretched to its full height at the viewport's width and then saved
            // in place of the sheet, so the picture also holds the text that would need scrolling.
            // It follows the scroll bar check because it changes what the bar scrolls.
            sheet.scrollArea()->widget()->resize(sheet.scrollArea()->viewport()->width(),
                                                 sheet.scrollArea()->widget()->sizeHint().height());
            save(*sheet.scrollArea()->widget(),
                 QStringLiteral("legal_%1_%2_full.png").arg(QLatin1String(name), QLatin1String(suffix)));
            sheet.close();
        }

        FeedbackMailSheet sheet([] {}, QStringLiteral("support@tarrowin.app"), &store, &pasteboard, nullptr, &frame);
        // The flag is set before show(), since changing window flags hides a widget that is
        // already visible.
        sheet.setWindowFlag(Qt::Dialog);
        sheet.show();
        save(sheet, QStringLiteral("feedback_sheet_%1.png").arg(QLatin1String(suffix)));
        sheet.copySupportEmail();
        sheet.setSelectedCategory(FeedbackCategory::feature);
        save(sheet, QStringLiteral("feedback_sheet_copied_%1.png").arg(QLatin1String(suffix)));
        sheet.close();
        clock.advance(5);
    }
}
