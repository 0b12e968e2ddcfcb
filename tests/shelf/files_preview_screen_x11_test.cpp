#include "ShelfModelFixture.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPainterPath>
#include <QPdfWriter>
#include <QScreen>
#include <QSignalSpy>

#include "kit/AppColor.h"
#include "kit/ScaleFadeEffect.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "shelf/page/FilePreviewOverlay.h"
#include "shelf/page/FilesGridView.h"
#include "support/TestCompositor.h"
#include "support/TestSupport.h"

// The preview card as the X server shows it (the root window's pixels, not
// a widget's own rendering), with and without a compositing manager.
namespace {

// A window like the island's: translucent, its dark shell painted by the
// window, the page laid over it in a host that carries the island's reveal
// effect (shown: drawn as it is).
class IslandLikeHost final : public QWidget {
public:
    IslandLikeHost()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        pageHost = new QWidget(this);
        auto *reveal = new ScaleFadeEffect(pageHost);
        reveal->setSourceWidget(pageHost);
        pageHost->setGraphicsEffect(reveal);
        reveal->setLook(1, 1, 0);
    }
    QWidget *pageHost;

protected:
    void resizeEvent(QResizeEvent *) override { pageHost->setGeometry(rect()); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shell;
        shell.addRoundedRect(QRectF(rect()), 32, 32);
        p.fillPath(shell, Qt::black);
    }
};

struct PreviewScreenFixture : ShelfModelFixture, ::testing::WithParamInterface<bool> {
    RecordingAlertPresenter alerts;
    std::unique_ptr<TestBackdrop> backdrop;
    std::unique_ptr<IslandLikeHost> host;
    FilesGridView *page = nullptr;
    QString out;

    void SetUp() override
    {
        ShelfModelFixture::SetUp();
        provider->setSortOption(FileSortOption::name);
        out = TestSupport::outputDirectory(QStringLiteral("shelf"));
    }
    void TearDown() override
    {
        host.reset();
        backdrop.reset();
        ShelfModelFixture::TearDown();
    }
    bool play(const std::function<bool()> &condition)
    {
        return QTest::qWaitFor(
            [&] {
                scheduler.advance(0.02);
                return condition();
            },
            TestSupport::eventBoundMs);
    }
    void showPage(const QRect &at)
    {
        // White behind the island: a hole in the window shows it.
        backdrop = std::make_unique<TestBackdrop>();
        backdrop->setWindowFlags(Qt::FramelessWindowHint);
        backdrop->setGeometry(at.adjusted(-80, -80, 80, 80));
        backdrop->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(backdrop.get(), TestSupport::eventBoundMs));
        host = std::make_unique<IslandLikeHost>();
        host->setGeometry(at);
        FilesGridView::Hooks hooks;
        hooks.alerts = &alerts;
        page = new FilesGridView(*provider, location, true, hooks, host->pageHost);
        page->setGeometry(QRect(QPoint(0, 0), at.size()));
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get(), TestSupport::eventBoundMs));
        ASSERT_TRUE(settle(*provider));
        ASSERT_TRUE(play([&] { return page->directoryContentOpacity() >= 1; }));
    }
    std::optional<StagingFileItem> visible(const QString &name) const
    {
        for (const StagingFileItem &item : provider->filteredFiles())
            if (item.name == name)
                return item;
        return std::nullopt;
    }
};

// What the screen shows in `area` of a picture of the card.
struct ScreenArea {
    const QImage &shot;
    QRect area;

    template <typename Test>
    int count(Test test) const
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += test(shot.pixelColor(x, y)) ? 1 : 0;
        return n;
    }
    double share(const std::function<bool(const QColor &)> &test) const
    {
        return double(count(test)) / std::max(1, area.width() * area.height());
    }
};

bool near(const QColor &a, const QColor &b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}
// The green of the cells' pictures beneath the card, by how far green
// stands out (255 undimmed; text ink over it adds to every channel alike).
auto greenOver(int excess)
{
    return [excess](const QColor &c) { return c.green() - std::max(c.red(), c.blue()) > excess; };
}

// The card over the page shows its text or PDF page on its own dark fill,
// on the X server as drawn in the window, also while it fades in: no cell
// of the grid beneath shows through, and under a compositor the card has
// no see-through hole.
TEST_P(PreviewScreenFixture, TextAndPdfPreviewsShowOnTheCardsFill)
{
    const bool composited = GetParam();
    const auto compositor = TestCompositor::startedIf(composited);
    ASSERT_TRUE(TestCompositor::isRunningIf(composited)) << "picom did not start";
    // Bright cells beneath the card: pictures in a green the card never has.
    for (int i = 0; i < 12; ++i) {
        QImage image(120, 120, QImage::Format_RGB32);
        image.fill(QColor(0, 255, 0));
        ASSERT_TRUE(image.save(root + QString("/cell%1.png").arg(i, 2, 10, QChar('0'))));
    }
    file("notes.txt", "Shelf notes\n" + QByteArray("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\n").repeated(14));
    {
        QPdfWriter writer(root + "/paper.pdf");
        QPainter p(&writer);
        p.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), Qt::white);
        p.setFont(QFont(QStringLiteral("sans"), 40));
        p.drawText(QRect(300, 300, 6000, 1500), QStringLiteral("MMMM Shelf PDF"));
    }
    showPage(QRect(300, 120, 900, 420));
    const QColor fill = AppColor::sheetDark();
    for (const char *name : {"notes.txt", "paper.pdf"}) {
        SCOPED_TRACE(name);
        const bool pdf = QByteArray(name).endsWith(".pdf");
        const auto item = visible(QString::fromLatin1(name));
        ASSERT_TRUE(item);
        page->selectFile(*item);
        page->setPreviewFile(*item);
        FilePreviewOverlay *overlay = page->previewOverlay();
        QWidget *content = overlay->contentView();
        ASSERT_NE(content, nullptr);
        const QRect card = overlay->cardRect().toAlignedRect().translated(overlay->mapToGlobal(QPoint(0, 0)));
        const QRect inside = QRect(content->mapToGlobal(QPoint(0, 0)), content->size())
                                 .translated(-card.topLeft())
                                 .adjusted(3, 3, -3, -3);
        // Halfway in: the cells beneath are dimmed under the fading card.
        ASSERT_TRUE(play([&] { return overlay->cardOpacity() >= 0.4; }));
        {
            const QImage shot = grabSettledScreenArea(card);
            EXPECT_EQ((ScreenArea{shot, inside}.count(greenOver(160))), 0) << "an undimmed cell shows through the card";
        }
        ASSERT_TRUE(play([&] { return overlay->cardOpacity() >= 1 && overlay->cardScale() == 1; }));
        // A PDF's page is rendered, a text read, off the main thread.
        const auto pageShown = [&](const QImage &shot) {
            return !pdf || ScreenArea{shot, inside}.share([](const QColor &c) { return near(c, Qt::white, 6); }) > 0.4;
        };
        const auto textHeld = [&] {
            auto *text = qobject_cast<QPlainTextEdit *>(overlay->contentView());
            return pdf || (text && !text->toPlainText().isEmpty());
        };
        QImage shot;
        EXPECT_TRUE(play([&] {
            if (!textHeld())
                return false; // shot once the text is there
            shot = grabSettledScreenArea(card);
            return pageShown(shot);
        })) << "the PDF's page never showed";
        shot.save(out + QString("/files_preview_screen_%1_%2.png")
                            .arg(pdf ? "pdf" : "text", composited ? "compositor" : "plain"));

        const ScreenArea whole{shot, shot.rect()};
        const ScreenArea area{shot, inside};
        EXPECT_EQ(whole.count(greenOver(40)), 0) << "a cell shows through the card";
        EXPECT_TRUE(near(shot.pixelColor(6, shot.height() / 2), fill)) << "the card's fill";
        if (!pdf) {
            // Light text on the card's fill.
            EXPECT_GT(area.share([&](const QColor &c) { return near(c, fill); }), 0.5);
            EXPECT_GT(area.count([](const QColor &c) { return qGray(c.rgb()) > 150; }), 300) << "the text's ink";
        } else {
            // The white page with its black text, the card's fill beside it.
            const ScreenArea beside{shot, QRect(inside.left(), inside.top(), 2, inside.height())};
            EXPECT_GT(beside.share([&](const QColor &c) { return near(c, fill); }), 0.9);
            EXPECT_GT(area.count([&](const QColor &c) { return std::max({c.red(), c.green(), c.blue()}) < 60 && !near(c, fill, 12); }),
                      300)
                << "the page's ink";
        }
        page->setPreviewFile(std::nullopt);
        ASSERT_TRUE(play([&] { return !overlay->isVisible(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Compositing, PreviewScreenFixture, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("WithCompositor") : std::string("WithoutCompositor");
                         });

} // namespace
