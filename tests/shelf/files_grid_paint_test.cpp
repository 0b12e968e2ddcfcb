#include "FilesPageFixture.h"

#include <QFontDatabase>

#include "shelf/page/FilesGridArea.h"
#include "support/TestSupport.h"

// The grid keeps each cell's picture and laid-out name between frames: after
// a change, a page that kept them draws exactly what a page made afresh in
// the same state draws.
namespace {

struct FilesGridPaintFixture : FilesPageFixture {
    void TearDown() override
    {
        QApplication::setFont(originalFont);
        FilesPageFixture::TearDown();
    }
    // Lets artwork arrive and animations settle.
    void settleGrid()
    {
        settle(*provider);
        (void)QTest::qWaitFor(
            [&] {
                for (const StagingFileItem &item : provider->filteredFiles())
                    if (item.artwork && !item.artwork->isLoaded())
                        return false;
                return true;
            }, TestSupport::eventBoundMs);
        scheduler.advance(2.0);
        QCoreApplication::processEvents();
    }
    // The grid area (cells and scroll bar) over the island's black.
    QImage render(double ratio)
    {
        FilesGridArea *area = page->gridArea();
        QImage image(area->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        area->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // The same state drawn by a page without kept pictures or names.
    QImage renderAfresh(double ratio)
    {
        page.reset();
        makePage();
        settleGrid();
        return render(ratio);
    }
    QFont originalFont = QApplication::font();
};

TEST_F(FilesGridPaintFixture, KeptNamesAndPicturesFollowRatioFontAndRenames)
{
    folder("Projects");
    file("notes.txt", "hello");
    file("a-name-long-enough-to-be-shortened-in-the-middle.txt");
    file(QString::fromUtf8("季度报告.pdf"));
    provider->setSortOption(FileSortOption::name);
    makePage();
    settleGrid();
    render(1);
    render(2);

    // Another device pixel ratio after both were drawn.
    const QImage kept1 = render(1);
    EXPECT_TRUE(kept1 == renderAfresh(1));
    render(2);
    const QImage kept2 = render(2);
    EXPECT_TRUE(kept2 == renderAfresh(2));

    // A renamed entry.
    QFile::rename(root + "/notes.txt", root + "/notes-renamed-to-something-much-longer.txt");
    loadAndSettle();
    settleGrid();
    const QImage renamed = render(2);
    EXPECT_TRUE(renamed == renderAfresh(2));

    // Another application font: names are shortened and laid out again.
    const QStringList families = QFontDatabase::families();
    QFont other = originalFont;
    other.setFamily(families.contains(QStringLiteral("DejaVu Serif")) ? QStringLiteral("DejaVu Serif")
                                                                        : families.value(families.size() / 2));
    ASSERT_NE(other.family(), originalFont.family());
    const QImage before = render(2);
    QApplication::setFont(other);
    const QImage refonted = render(2);
    EXPECT_FALSE(refonted == before);
    EXPECT_TRUE(refonted == renderAfresh(2));
}

} // namespace
