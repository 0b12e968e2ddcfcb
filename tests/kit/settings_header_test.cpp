/*
 * Checks that a settings page's header bar stays apart from the content scrolling under it:
 * content is cut at the bar's edge, the bar's colour holds, and its backdrop is not rendered again
 * for a scroll. Each test builds its own ScrollingPage, may move it with scrollTo, and reads
 * geometry, a grabbed pixel or a render counter. The fake accessibility preferences are created,
 * and set where needed, before the page, so the page is built under them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

#include "foundation/Scheduler.h"
#include "kit/KitEnvironment.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "platform/testing/FakeAccessibilityPreferences.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

namespace {

// A page whose only section is a tall block of one vivid colour.
struct ScrollingPage {
    ScrollingPage()
    {
        root = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        scaffold = new SettingsPageScaffold(16, 20, 20, 860,
                                            new PageHeaderView(QStringLiteral("通用"), QStringLiteral("说明"), QString(), {}),
                                            nullptr, root.get());
        block = new QWidget;
        // Far taller than the 600-high window, so the scroll values used here, up to 300, are in
        // range and not clamped.
        block->setFixedHeight(1600);
        // A plain child widget paints no background without this, and the red would not show.
        block->setAutoFillBackground(true);
        QPalette palette = block->palette();
        palette.setColor(QPalette::Window, QColor(220, 20, 30));
        block->setPalette(palette);
        scaffold->addSection(block);
        layout->addWidget(scaffold);
        root->resize(800, 600);
        root->show();
        // Lets queued layout and paint events run, so geometry is settled before a test reads it.
        QApplication::processEvents();
    }
    SettingsPageHeaderBar *bar() const { return scaffold->headerBar(); }
    void scrollTo(int value)
    {
        scaffold->scrollArea()->verticalScrollBar()->setValue(value);
        QApplication::processEvents();
    }
    // The colour in the middle of the header bar, as the page shows it.
    QColor barCentre()
    {
        // The bar's size serves as image coordinates because the bar sits at the root's origin;
        // this takes one image pixel per widget unit.
        const QImage image = root->grab().toImage();
        return image.pixelColor(bar()->width() / 2, bar()->height() / 2);
    }

    // Declared before root, so it exists before the widgets are built and outlives them.
    VirtualScheduler clock;
    std::unique_ptr<QWidget> root;
    SettingsPageScaffold *scaffold = nullptr;
    QWidget *block = nullptr;
};

} // namespace

TEST(SettingsPageHeaderBarFrosting, TheContentScrollsBelowTheBarNeverBehindIt)
{
    FakeAccessibilityPreferences accessibility;
    ScrollingPage page;
    EXPECT_EQ(page.bar()->geometry(), QRect(0, 0, 800, page.bar()->height()));
    EXPECT_GT(page.bar()->height(), 16 + 12);
    EXPECT_EQ(page.scaffold->scrollArea()->geometry().top(), page.bar()->height()) << "the scroll area starts under the bar";
    const QPoint blockTop = page.block->mapTo(page.scaffold, QPoint(0, 0));
    EXPECT_EQ(blockTop.y(), page.bar()->height() + 20) << "unscrolled, the first section starts below the bar";
    EXPECT_TRUE(LayoutCheck::clean(page.root.get(), {QSize(800, 600), QSize(520, 400)}));

    page.scrollTo(200);
    // Qt clips scrolled content to the viewport, so this rectangle bounds it. At 200 the block's
    // top would lie 180 above the bar's bottom edge.
    const QRect viewport(page.scaffold->scrollArea()->viewport()->mapTo(page.scaffold, QPoint(0, 0)),
                         page.scaffold->scrollArea()->viewport()->size());
    EXPECT_GE(viewport.top(), page.bar()->height()) << "scrolled content is cut at the bar's bottom edge";
    const QImage shot = page.root->grab().toImage();
    EXPECT_TRUE(shot.save(TestSupport::outputDirectory(QStringLiteral("kit-settings"))
                          + QStringLiteral("/page_scrolled_below_header.png")));
    EXPECT_TRUE(LayoutCheck::clean(page.root.get()));
}

TEST(SettingsPageHeaderBarFrosting, TheBarKeepsItsLookWhileTheContentScrolls)
{
    const struct {
        const char *name;
        bool reduceTransparency, increaseContrast, frosted;
    } cases[] = {
        {"frosted", false, false, true},
        {"reduce transparency", true, false, false},
        {"increased contrast", false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeAccessibilityPreferences accessibility;
        accessibility.setReduceTransparency(c.reduceTransparency);
        accessibility.setIncreaseContrast(c.increaseContrast);
        ScrollingPage page;
        EXPECT_EQ(page.bar()->isFrosted(), c.frosted);
        const QColor unscrolled = page.barCentre();
        page.scrollTo(300); // the red block is now where the bar is not
        const QColor scrolled = page.barCentre();
        // The block's red and green differ by 200, so about 15 % of it over a neutral bar reaches
        // this limit.
        EXPECT_LT(std::abs(scrolled.red() - scrolled.green()), 30) << "no red behind the header's texts";
        EXPECT_EQ(scrolled, unscrolled);
    }
}

TEST(SettingsPageHeaderBarFrosting, TheBackdropIsBlurredOncePerSizeNotPerScroll)
{
    FakeAccessibilityPreferences accessibility;
    ScrollingPage page;
    page.bar()->repaint();
    // Showing the page may already have rendered the backdrop, so later counts are compared with
    // this baseline and not with 1.
    const int first = page.bar()->backdropRenderCount();
    EXPECT_GE(first, 1);
    page.bar()->repaint();
    for (int step = 1; step <= 3; ++step) {
        page.scrollTo(step * 40);
        page.bar()->repaint();
    }
    EXPECT_EQ(page.bar()->backdropRenderCount(), first) << "scrolling leaves the bar's backdrop as it is";
    // Only the width changes, which is enough to need exactly one new backdrop.
    page.root->resize(700, 600);
    QApplication::processEvents();
    page.bar()->repaint();
    EXPECT_EQ(page.bar()->backdropRenderCount(), first + 1);
}
