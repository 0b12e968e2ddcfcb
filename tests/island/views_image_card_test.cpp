/*
 * Drives the picture card from its settings to its painted pixels, with background work and time
 * under the test's control. In the loader tests a new path makes the loader queue listing and
 * decoding, the test runs that work by hand, and the loader's signal fills a record of what was
 * shown. The order of calls matters there: change a setting or move the time, then settle, then
 * look. The drawing tests hand pictures straight to a card widget and check its figures, its
 * dissolve, its hover and the colours it paints.
 */
#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/image/ImageDecodeBound.h"
#include "island/view_model_support.h"
#include "island/views/ExpandedIslandState.h"
#include "island/views/ImageCardLoader.h"
#include "island/views/ImageCardModuleContent.h"
#include "support/LargePng.h"
#include "support/PhonePictures.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <sys/stat.h>

using M = IslandPanelModule;

namespace {

// Work sent away from the main thread waits here until the test runs it.
struct HeldWork {
    // Listing and decoding share this one queue and run in the order they came. The functions made
    // by offload() keep a pointer to this object, so it must outlive the loader that holds them.
    std::deque<std::function<void()>> jobs;
    ImageCardLoader::Offload offload()
    {
        ImageCardLoader::Offload o;
        o.listing = [this](std::function<void()> work) { jobs.push_back(std::move(work)); };
        o.decoding = [this](std::function<void()> work) { jobs.push_back(std::move(work)); };
        return o;
    }
    // Runs the held work and delivers its results, until nothing is left.
    void settle()
    {
        // Delivering a posted result can queue more work, as a finished listing leads to a decode,
        // so events and jobs take turns until a delivery leaves the queue empty. The cap of 20
        // rounds keeps a loader that queues work without end from hanging the test.
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            if (jobs.empty())
                return;
            while (!jobs.empty()) {
                // The job leaves the queue before it runs, so it is free to push new work onto the
                // same queue.
                auto job = std::move(jobs.front());
                jobs.pop_front();
                job();
            }
        }
    }
};

void writePicture(const QString &path, QColor color)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

// A loader wired to a visible, running island, with its work held back and its signal recorded.
// The list shown gains an entry for each imageChanged, a cleared picture included, so its size
// counts changes rather than different pictures. The list animations runs in step with it: the
// same index is the same change.
class ImageCardTest : public ViewModelFixture {
public:
    ImageCardTest()
    {
        make(true);
        state = std::make_unique<ExpandedIslandState>(vm(), *settings);
        loader = std::make_unique<ImageCardLoader>(*state, *settings, vm(), held.offload());
        // Connected before the state below is switched on, so the first change is recorded too.
        // The loader is also the context object, so the connection ends with it.
        QObject::connect(loader.get(), &ImageCardLoader::imageChanged, loader.get(),
                         [this](const std::optional<QImage> &, const QString &identifier, const Animation &a) {
                             shown.push_back(identifier);
                             animations.push_back(a);
                         });
        state->setContentReady(true);
        state->setRuntimeActive(true);
        state->setVisibleModules({M::imageCard});
        state->shown();
    }
    ~ImageCardTest() override
    {
        // The loader was built on the state, so it goes first. The held queue is a member and is
        // destroyed after this body, so it outlives both.
        loader.reset();
        state.reset();
    }
    QString pictures(int count)
    {
        // The hue rises by 40 a picture and must stay below 360, so at most nine pictures get a
        // valid colour; the ninth has hue 320.
        for (int i = 0; i < count; ++i)
            writePicture(dir.filePath(QStringLiteral("p%1.png").arg(i)), QColor::fromHsv(i * 40, 200, 200));
        return dir.path();
    }
    QString name(const QString &identifier) const { return QFileInfo(identifier).fileName(); }

    QTemporaryDir dir;
    HeldWork held;
    std::unique_ptr<ExpandedIslandState> state;
    std::unique_ptr<ImageCardLoader> loader;
    QStringList shown;
    std::vector<Animation> animations;
};

TEST_F(ImageCardTest, OnePictureShowsWithoutASlideshow)
{
    settings->home().setImageCardPath(pictures(1));
    held.settle();
    ASSERT_TRUE(loader->image());
    EXPECT_EQ(name(loader->imageIdentifier()), QStringLiteral("p0.png"));
    EXPECT_FALSE(loader->isSlideshow());
    EXPECT_FALSE(loader->hasTask());
    // Thirty seconds would cover three steps of 8 s if a slideshow were running.
    advance(30);
    held.settle();
    EXPECT_EQ(shown.size(), 1) << "no slideshow for a single picture";
    EXPECT_EQ(animations.at(0).kind(), Animation::Kind::None) << "the first picture appears at once";
}

TEST_F(ImageCardTest, ASlideshowShowsEachPictureOncePerPassEveryEightSeconds)
{
    settings->home().setImageCardPath(pictures(3));
    held.settle();
    ASSERT_TRUE(loader->isSlideshow());
    ASSERT_EQ(shown.size(), 1);
    advance(7.9);
    held.settle();
    EXPECT_EQ(shown.size(), 1) << "nothing before 8 s";
    // Eight steps after the first picture make nine entries, which is three full passes of three.
    // Settling after each step lets the due picture be decoded and recorded before the time moves
    // on.
    for (int step = 0; step < 8; ++step) {
        advance(8);
        held.settle();
    }
    ASSERT_EQ(shown.size(), 9);
    for (int pass = 0; pass < 3; ++pass) {
        QSet<QString> once;
        for (int i = 0; i < 3; ++i)
            once.insert(shown.at(pass * 3 + i));
        EXPECT_EQ(once.size(), 3) << "pass " << pass;
    }
    // This also crosses the joins between passes, at entries 3 and 6, where a plain reshuffle
    // could repeat the picture that ended the last pass.
    for (qsizetype i = 1; i < shown.size(); ++i)
        EXPECT_NE(shown.at(i), shown.at(i - 1)) << "never the same picture twice in a row";
    // Entry 0 is the first picture, which appears without animation, so entry 1 is the first
    // change from one picture to another.
    EXPECT_EQ(animations.at(1).kind(), Animation::Kind::Curve);
    EXPECT_DOUBLE_EQ(animations.at(1).duration(), 0.72);
}

TEST_F(ImageCardTest, OnlyVisiblePicturesOfTheFolderItselfAreShown)
{
    pictures(1);
    writePicture(dir.filePath(QStringLiteral(".hidden.png")), Qt::red);
    QDir(dir.path()).mkdir(QStringLiteral("inner"));
    writePicture(dir.filePath(QStringLiteral("inner/deep.png")), Qt::red);
    TestSupport::writeFile(dir.filePath(QStringLiteral("notes.txt")), "text");
    settings->home().setImageCardPath(dir.path());
    held.settle();
    EXPECT_EQ(name(loader->imageIdentifier()), QStringLiteral("p0.png"));
    // A second accepted file would turn the source into a slideshow, so this one check covers the
    // hidden file, the subfolder and the text file together.
    EXPECT_FALSE(loader->isSlideshow());
}

TEST_F(ImageCardTest, ASourceWithoutPicturesClearsToTheDefaultPicture)
{
    settings->home().setImageCardPath(pictures(1));
    held.settle();
    ASSERT_TRUE(loader->image());
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    TestSupport::writeFile(text, "text");
    // The text file lies beside p0.png, so this also shows that a file named directly does not
    // fall back to the pictures of its folder.
    settings->home().setImageCardPath(text);
    held.settle();
    EXPECT_FALSE(loader->image());
    EXPECT_FALSE(loader->hasTask());
}

TEST_F(ImageCardTest, ClearingThePathClearsAtOnceAndStopsTheSlideshow)
{
    settings->home().setImageCardPath(pictures(2));
    held.settle();
    ASSERT_TRUE(loader->hasTask());
    // A path of blanks trims to nothing, which leaves nothing to list, so the clear happens within
    // this call. The two checks below therefore come before settle.
    settings->home().setImageCardPath(QStringLiteral("  "));
    EXPECT_FALSE(loader->image()) << "without waiting for any work";
    EXPECT_FALSE(loader->hasTask());
    advance(20);
    held.settle();
    EXPECT_EQ(shown.size(), 2) << "the first picture, then none";
}

TEST_F(ImageCardTest, ResultsOfAReplacedSourceAreDropped)
{
    pictures(1);
    QTemporaryDir other;
    writePicture(other.filePath(QStringLiteral("other.png")), Qt::blue);
    settings->home().setImageCardPath(dir.path());
    // The first listing is still away when the source changes.
    settings->home().setImageCardPath(other.path());
    // The listing of the old folder is run here too, and its result arrives after the source has
    // changed. If it were still accepted, p0.png would be recorded beside other.png.
    held.settle();
    EXPECT_EQ(shown, QStringList{QDir::cleanPath(other.filePath(QStringLiteral("other.png")))});
}

TEST_F(ImageCardTest, TheSamePathWithANewBookmarkReloads)
{
    settings->home().setImageCardPath(pictures(1));
    held.settle();
    ASSERT_EQ(shown.size(), 1);
    settings->home().setImageCardPath(dir.path()); // unchanged: nothing to do
    held.settle();
    EXPECT_EQ(shown.size(), 1);
    // The bookmark names the same folder, so the picture stays the same. The second entry shows
    // that a new bookmark alone counts as a new source.
    settings->home().setImageCardBookmarkData(QFile::encodeName(dir.path()));
    held.settle();
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(ImageCardTest, LeavingTheRowStopsTheSlideshowAndReturningReshuffles)
{
    settings->home().setImageCardPath(pictures(4));
    held.settle();
    const QString onScreen = loader->imageIdentifier();
    state->setVisibleModules({M::media});
    EXPECT_FALSE(loader->hasTask());
    EXPECT_EQ(loader->imageIdentifier(), onScreen) << "the picture on screen stays";
    advance(20);
    held.settle();
    EXPECT_EQ(shown.size(), 1);
    state->setVisibleModules({M::imageCard});
    // Checked before settle on purpose: the task already exists while the work is still held in
    // the queue.
    EXPECT_TRUE(loader->hasTask()) << "a new load starts";
    held.settle();
    EXPECT_EQ(shown.size(), 2);
    // The new pass holds all four pictures, not just those left over from the interrupted one.
    EXPECT_EQ(loader->playlist().size(), 4);
}

TEST_F(ImageCardTest, NothingLoadsWhileTheRuntimeIsOffOrTheIslandCollapses)
{
    // The fixture starts with the runtime on, so it is turned off before the path is set;
    // otherwise the load would already be queued.
    state->setRuntimeActive(false);
    settings->home().setImageCardPath(pictures(2));
    held.settle();
    EXPECT_TRUE(shown.isEmpty());
    // A path set in the meantime is not lost: switching the runtime on loads it without another
    // change of the setting.
    state->setRuntimeActive(true);
    held.settle();
    EXPECT_EQ(shown.size(), 1);
    state->disappeared();
    EXPECT_FALSE(loader->hasTask());
    advance(20);
    held.settle();
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(ImageCardTest, AFifoNamedLikeAPictureNeverBlocks)
{
    const QString fifo = dir.filePath(QStringLiteral("x.png"));
    // Opening a FIFO for reading normally waits until someone opens it for writing. Held work runs
    // on the test's own thread, so a loader that opened this one would hang the test here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    settings->home().setImageCardPath(fifo);
    held.settle();
    EXPECT_FALSE(loader->image());
    EXPECT_FALSE(loader->hasTask());
}

// Each picture that cannot be decoded is named once in the diagnostics,
// however many passes the slideshow makes over it.
TEST_F(ImageCardTest, AnUnreadablePictureIsSkippedNamedInTheDiagnosticsAndTheNextFollows)
{
    TestSupport::writeFile(dir.filePath(QStringLiteral("a.png")), "not a picture");
    TestSupport::writeFile(dir.filePath(QStringLiteral("b.png")), "not a picture either");
    writePicture(dir.filePath(QStringLiteral("c.png")), Qt::green);
    QStringList named;
    // Matching reports are added without removing repeats, so a picture reported again in a later
    // pass would appear twice and fail the comparison below. Reports from other modules are left
    // out.
    QObject::connect(&AppDiagnosticStore::shared(), &AppDiagnosticStore::didChange, loader.get(), [&named] {
        const std::optional<AppDiagnosticError> error = AppDiagnosticStore::shared().lastError();
        if (error && error->module == QStringLiteral("图片卡片"))
            named << error->summary;
    });
    settings->home().setImageCardPath(dir.path());
    // The pass is shuffled, so one or both of the unreadable pictures can come before c.png. Up to
    // three rounds give the loader time to get past them.
    for (int i = 0; i < 3 && shown.isEmpty(); ++i) {
        held.settle();
        advance(8);
    }
    held.settle();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(name(shown.first()), QStringLiteral("c.png"));
    for (int i = 0; i < 9; ++i) { // three more passes
        advance(8);
        held.settle();
    }
    // The shuffle also decides which of the two is reported first, so the names are sorted before
    // comparing, and the last error below may be about either one.
    named.sort();
    EXPECT_EQ(named, (QStringList{QStringLiteral("无法读取图片“a.png”"), QStringLiteral("无法读取图片“b.png”")}));
    const std::optional<AppDiagnosticError> last = AppDiagnosticStore::shared().lastError();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->detail == dir.filePath(QStringLiteral("a.png")) || last->detail == dir.filePath(QStringLiteral("b.png")));
    EXPECT_GE(shown.size(), 3) << "the readable picture comes again in each pass";
}

// A picture larger than Qt's default allocation limit at full size (8000 ×
// 8000, as large as a 600-dpi scan and more) is the card's picture,
// interlaced or not, and nothing is named in the diagnostics.
TEST_F(ImageCardTest, APictureOfSixtyFourMegapixelsShows)
{
    // The allocation limit belongs to the whole process. The guard puts it back however this test
    // ends, a failed ASSERT included, so later tests are not affected.
    const int limit = QImageReader::allocationLimit();
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    // At 4 bytes a pixel, 8000 × 8000 takes 256,000,000 bytes, about 244 MB, against the 128 MB
    // allowed here. An ordinary read at full size would be refused.
    QImageReader::setAllocationLimit(128); // Qt's own default
    std::optional<AppDiagnosticError> named;
    QObject::connect(&AppDiagnosticStore::shared(), &AppDiagnosticStore::didChange, loader.get(), [&named] {
        const std::optional<AppDiagnosticError> error = AppDiagnosticStore::shared().lastError();
        if (error && error->module == QStringLiteral("图片卡片"))
            named = error;
    });
    // The order of the two rounds matters. The interlaced round changes the reader's limit and
    // only the guard at the end undoes that, so the other round must come first to meet the 128
    // MB.
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        if (interlaced) // read whole first: what the program allows from its start
            ImageDecodeBound::applyToImageReader();
        // A folder of its own gives each round a new path, which makes the loader load again, and
        // keeps each source down to one picture.
        const QString folder = dir.filePath(interlaced ? QStringLiteral("i") : QStringLiteral("n"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(LargePng::writeHalves(folder + QStringLiteral("/scan.png"), 8000, 8000, interlaced,
                                          qRgb(250, 250, 250), qRgb(20, 20, 200)));
        settings->home().setImageCardPath(folder);
        held.settle();
        ASSERT_TRUE(loader->image());
        EXPECT_EQ(loader->imageIdentifier(), QDir::cleanPath(folder + QStringLiteral("/scan.png")));
        const QImage &picture = *loader->image();
        EXPECT_EQ(picture.width(), picture.height());
        // The samples lie near the left and right edges at half height and must match the written
        // colours exactly, so a mirrored picture, or one cut down to a single half, would fail.
        EXPECT_EQ(picture.pixel(2, picture.height() / 2), qRgb(250, 250, 250));
        EXPECT_EQ(picture.pixel(picture.width() - 3, picture.height() / 2), qRgb(20, 20, 200));
    }
    EXPECT_FALSE(named) << named->summary.toStdString();
}

// The photos and scans of a current phone or scanner are the card's
// picture, read at the card's size; a 60000 × 60000 bomb is not.
TEST_F(ImageCardTest, PhotosAndScansOfAPhoneOrScannerShow)
{
    const PhonePictures::KeptAllocationLimit kept;
    ImageDecodeBound::applyToImageReader(); // as the program does when it starts
    for (const PhonePictures::Picture &picture : PhonePictures::pictures) {
        SCOPED_TRACE(picture.name);
        const QString path = PhonePictures::writtenIn(dir.path(), picture);
        ASSERT_FALSE(path.isEmpty());
        settings->home().setImageCardPath(path);
        held.settle();
        ASSERT_TRUE(loader->image());
        EXPECT_EQ(loader->imageIdentifier(), QDir::cleanPath(path));
        // Inside this loop shown is the loaded picture and hides the fixture's list of
        // identifiers.
        const QImage &shown = *loader->image();
        // Scaling down to whole pixels can shift the proportions a little; 0.01 leaves room for
        // that rounding.
        EXPECT_NEAR(double(shown.width()) / shown.height(), double(picture.size.width()) / picture.size.height(), 0.01);
        EXPECT_TRUE(PhonePictures::showsHalves(shown, picture));
        QFile::remove(path);
    }
    std::optional<AppDiagnosticError> named;
    // Connected only after the loop, so what is recorded belongs to the load of the oversized
    // picture.
    QObject::connect(&AppDiagnosticStore::shared(), &AppDiagnosticStore::didChange, loader.get(), [&named] {
        const std::optional<AppDiagnosticError> error = AppDiagnosticStore::shared().lastError();
        if (error && error->module == QStringLiteral("图片卡片"))
            named = error;
    });
    const QString bomb = dir.filePath(QStringLiteral("bomb.png"));
    // At 4 bytes a pixel this picture would take 14.4 GB once decoded, so it has to be refused by
    // its stated size. The detail checked below carries that size together with the path.
    ASSERT_TRUE(LargePng::writeBomb(bomb, 60000));
    settings->home().setImageCardPath(bomb);
    held.settle();
    // What the card shows instead is left open here; it just must not be the refused picture.
    EXPECT_NE(loader->imageIdentifier(), QDir::cleanPath(bomb));
    ASSERT_TRUE(named) << "the refused picture is named";
    EXPECT_EQ(named->summary, QStringLiteral("无法读取图片“bomb.png”"));
    EXPECT_EQ(named->detail, QStringLiteral("图片过大（60000 × 60000 像素）：") + QDir::cleanPath(bomb));
}

TEST_F(ImageCardTest, ReduceMotionChangesPicturesWithAShortFade)
{
    // Reduce motion shortens the change from 0.72 s to 0.18 s instead of dropping it.
    const Animation a = ImageCardLoader::presentAnimation(true, true);
    EXPECT_EQ(a.kind(), Animation::Kind::Curve);
    EXPECT_DOUBLE_EQ(a.duration(), 0.18);
    // With false as its first argument presentAnimation gives no animation, and reduce motion does
    // not add its fade.
    EXPECT_EQ(ImageCardLoader::presentAnimation(false, true).kind(), Animation::Kind::None);
}

// ---- drawing -----------------------------------------------------------------------

TEST(ImageCardArtwork, FiguresFollowTheSizeAndHover)
{
    // At these sizes the side is 0.77 of the height, so 94 gives 72.38, and an empty card still
    // gets 1. The radius is 0.21 of the side, held between 12 and 22: 72.38 gives 15.2, while 30.8
    // would give 6.5 and becomes 12, and 231 would give 48.5 and becomes 22. Full hover adds 2 to
    // the back angle and 2.5 to the photo angle and enlarges the photo by 3 %. With reduce motion,
    // hover changes none of this.
    const struct {
        QSizeF size;
        double hover;
        bool reduce;
        double side, radius, back, photo, scale;
    } cases[] = {
        {{124, 94}, 0, false, 94 * 0.77, 0.21 * 94 * 0.77, 5.5, -8, 1},
        {{124, 94}, 1, false, 94 * 0.77, 0.21 * 94 * 0.77, 7.5, -5.5, 1.03},
        {{124, 94}, 1, true, 94 * 0.77, 0.21 * 94 * 0.77, 5.5, -8, 1},
        {{40, 40}, 0, false, 30.8, 12, 5.5, -8, 1},
        {{300, 300}, 0, false, 231, 22, 5.5, -8, 1},
        {{0, 0}, 0, false, 1, 12, 5.5, -8, 1},
    };
    for (const auto &c : cases) {
        const auto a = ImageCardModuleContent::artwork(c.size, c.hover, c.reduce);
        EXPECT_NEAR(a.side, c.side, 1e-9);
        EXPECT_NEAR(a.cornerRadius, c.radius, 1e-9);
        EXPECT_DOUBLE_EQ(a.backAngle, c.back);
        EXPECT_DOUBLE_EQ(a.photoAngle, c.photo);
        EXPECT_DOUBLE_EQ(a.photoScale, c.scale);
        // The offsets grow with the side: at 72.38 the back moves 3.26 to the right and the photo
        // 1.81 upwards.
        EXPECT_NEAR(a.backOffset.x(), 0.045 * c.side, 1e-9);
        EXPECT_NEAR(a.photoOffset.y(), -0.025 * c.side, 1e-9);
    }
}

TEST(ImageCardArtwork, TheDissolveBlursAndScalesUnlessReduced)
{
    // The incoming picture starts transparent, blurred and 1.8 % too large. The outgoing one ends
    // transparent, less blurred and 0.8 % too small, so both shrink slightly during the change.
    const auto in0 = ImageCardModuleContent::appearing(0, false);
    EXPECT_DOUBLE_EQ(in0.opacity, 0);
    EXPECT_DOUBLE_EQ(in0.blurRadius, 9);
    EXPECT_DOUBLE_EQ(in0.scale, 1.018);
    const auto out1 = ImageCardModuleContent::disappearing(1, false);
    EXPECT_DOUBLE_EQ(out1.opacity, 0);
    EXPECT_DOUBLE_EQ(out1.blurRadius, 3);
    EXPECT_DOUBLE_EQ(out1.scale, 0.992);
    // With reduce motion only the fade is left, and the opacity equals the progress.
    const auto reduced = ImageCardModuleContent::appearing(0.25, true);
    EXPECT_DOUBLE_EQ(reduced.opacity, 0.25);
    EXPECT_DOUBLE_EQ(reduced.blurRadius, 0);
    EXPECT_DOUBLE_EQ(reduced.scale, 1);
}

TEST(ImageCardArtwork, ANewPictureDissolvesOverTheOldOnTheFrameClock)
{
    // The card is not handed this clock, yet its animations move with it. Being declared first, it
    // is destroyed last and so outlives the card.
    VirtualScheduler clock;
    ImageCardModuleContent card;
    card.resize(124, 94);
    QImage first(10, 10, QImage::Format_RGB32);
    first.fill(Qt::red);
    QImage second(10, 10, QImage::Format_RGB32);
    second.fill(Qt::blue);
    // Without an animation the picture is in place at once, which gives the next call an old
    // picture to dissolve from.
    card.setImage(first, QStringLiteral("/a.png"), Animation::none());
    EXPECT_DOUBLE_EQ(card.dissolveProgress(), 1);
    card.setImage(second, QStringLiteral("/b.png"), ImageCardLoader::presentAnimation(true, false));
    EXPECT_TRUE(card.isDissolving());
    // This is half of the 0.72 s. The bounds are wide because an eased curve need not stand at 0.5
    // there.
    clock.advance(0.36);
    EXPECT_GT(card.dissolveProgress(), 0.2);
    EXPECT_LT(card.dissolveProgress(), 0.8);
    card.grab(); // draws both layers mid-way
    // Together with the 0.36 s above this makes 0.86 s, past the end of the dissolve.
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(card.dissolveProgress(), 1);
    EXPECT_FALSE(card.isDissolving());
    card.setImage(std::nullopt, QString(), Animation::none());
    EXPECT_FALSE(card.image());
}

// While a new picture dissolves in, the old one lies beneath it: the
// default picture never shows through the two half-faded pictures, with or
// without reduce motion.
TEST(ImageCardArtwork, TheDefaultPictureNeverShowsThroughAChange)
{
    VirtualScheduler clock;
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "reduce motion" : "full motion");
        ImageCardModuleContent card;
        card.resize(124, 104);
        card.setReduceMotion(reduceMotion);
        QImage red(40, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        QImage blue(40, 40, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        card.setImage(red, QStringLiteral("/red.png"), Animation::none());
        const Animation change = ImageCardLoader::presentAnimation(true, reduceMotion);
        card.setImage(blue, QStringLiteral("/blue.png"), change);
        // Half of the change is 0.36 s at full motion and 0.09 s with reduce motion.
        clock.advance(change.duration() / 2);
        ASSERT_TRUE(card.isDissolving());
        ASSERT_GT(card.dissolveProgress(), 0.25);
        ASSERT_LT(card.dissolveProgress(), 0.75);
        // At ratio 2 the card's 124 × 104 points cover 248 × 208 pixels. The black ground makes a
        // gap between the layers visible, because it would darken the sums checked below.
        QImage canvas(card.size() * 2, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(2);
        canvas.fill(QColor(0, 0, 0));
        // DrawWindowBackground is left out of the flags, so the canvas stays black where the card
        // itself paints nothing.
        card.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        // Red and blue only, under the photo's 6 % veil: no green of the
        // default's sky and hills.
        const QPoint middle = (card.artworkRect().center() * 2).toPoint();
        // The offsets are in canvas pixels, two to a point. The photo's side is about 160 pixels
        // (0.77 × 104 × 2), so these points stay well inside it in spite of its tilt.
        for (const QPoint offset : {QPoint(0, 0), QPoint(-30, -20), QPoint(25, 30), QPoint(-20, 35)}) {
            const QColor seen = canvas.pixelColor(middle + offset);
            EXPECT_LE(seen.green(), 3) << seen.name().toStdString();
            // Blue fading in over an opaque red keeps red and blue together at 255 whatever the
            // progress, or 239.7 under the veil. If the red faded out at the same time with
            // nothing opaque beneath, the sum would fall.
            EXPECT_NEAR(seen.red() + seen.blue(), 255 * 0.94, 6) << seen.name().toStdString();
            // The progress is above 0.25, which gives a blue of about 60 where the opacity equals
            // it, so a limit of 40 leaves some room.
            EXPECT_GT(seen.blue(), 40) << "the new picture is coming in: " << seen.name().toStdString();
        }
        clock.advance(change.duration());
        EXPECT_FALSE(card.isDissolving());
    }
}

TEST(ImageCardArtwork, HoverTiltsTheCardsOnlyOverTheArtworkAndNotUnderReduceMotion)
{
    VirtualScheduler clock;
    ImageCardModuleContent card;
    card.resize(124, 94);
    card.show();
    const QPointF inside = card.artworkRect().center();
    // The move is sent to the widget by hand, so the result does not depend on where the real
    // pointer is.
    QMouseEvent move(QEvent::MouseMove, inside, card.mapToGlobal(inside), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &move);
    EXPECT_TRUE(card.isHovered());
    clock.advance(1);
    EXPECT_DOUBLE_EQ(card.hoverProgress(), 1);
    // This point is inside the widget but outside the artwork, so hover must end although the
    // pointer has not left the card.
    QMouseEvent corner(QEvent::MouseMove, QPointF(1, 1), card.mapToGlobal(QPointF(1, 1)), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &corner);
    EXPECT_FALSE(card.isHovered());
    clock.advance(1);
    EXPECT_DOUBLE_EQ(card.hoverProgress(), 0);

    card.setReduceMotion(true);
    // The same move that brought the progress to 1 above now leaves it at 0.
    QCoreApplication::sendEvent(&card, &move);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(card.hoverProgress(), 0);
}

TEST(ImageCardArtwork, ScreenshotsFlatAndHovered)
{
    VirtualScheduler clock;
    const QString out = TestSupport::outputDirectory(QStringLiteral("image-card"));
    for (const bool hovered : {false, true}) {
        // A new card for each round keeps the hover state of one picture out of the other.
        ImageCardModuleContent card;
        card.resize(124, 104);
        card.show();
        QImage photo(320, 240, QImage::Format_RGB32);
        {
            // The painter has a block of its own so that it has finished with the photo before the
            // card receives it.
            QPainter p(&photo);
            QLinearGradient g(0, 0, 320, 240);
            g.setColorAt(0, QColor(40, 120, 200));
            g.setColorAt(1, QColor(240, 200, 90));
            p.fillRect(photo.rect(), g);
        }
        card.setImage(photo, QStringLiteral("/photo.png"), Animation::none());
        if (hovered) {
            const QPointF inside = card.artworkRect().center();
            QMouseEvent move(QEvent::MouseMove, inside, card.mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(&card, &move);
            clock.advance(1);
        }
        QImage canvas(card.size() * 2, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(2);
        canvas.fill(QColor(0, 0, 0));
        card.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        // The pictures are saved for viewing and are not compared with stored ones, so this line
        // fails only when saving fails.
        EXPECT_TRUE(canvas.save(out + (hovered ? QStringLiteral("/hovered.png") : QStringLiteral("/flat.png"))));
        // The card slot: 124 wide, 125 high at the default island height,
        // 123 at the lowest.
        EXPECT_TRUE(LayoutCheck::clean(&card, {QSize(124, 125), QSize(124, 123)})) << hovered;
    }
    ImageCardModuleContent empty;
    // No picture is set on this card, so what it paints is its fallback.
    empty.resize(124, 104);
    QImage canvas(empty.size() * 2, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    canvas.fill(QColor(0, 0, 0));
    empty.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    // The default picture shows in the middle when there is no picture.
    EXPECT_NE(canvas.pixelColor(canvas.width() / 2, canvas.height() / 2), QColor(0, 0, 0));
    EXPECT_TRUE(canvas.save(out + QStringLiteral("/default.png")));
    EXPECT_TRUE(LayoutCheck::clean(&empty, {QSize(124, 125), QSize(124, 123)}));
}

// A 1-bit palette picture (what `convert -size 200x150 xc:red` writes) and
// a palette one paint in their own colours, whether they come from the shared
// image cache (which gives every picture its point size as a device pixel
// ratio) or are handed over as the reader gives them. Such a picture once
// crashed the card as it scaled the picture to fill the photo.
TEST(ImageCardArtwork, OneBitAndPalettePicturesPaintInTheirColours)
{
    VirtualScheduler clock;
    QTemporaryDir dir;
    // A pixel here is only an index into the colour table, so filling with 0 means the table's
    // first entry, red.
    QImage oneBit(200, 150, QImage::Format_Mono);
    oneBit.setColorTable({qRgb(255, 0, 0), qRgb(255, 255, 255)});
    oneBit.fill(0);
    const QString oneBitPath = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(oneBit.save(oneBitPath));
    // Two blues in a checkerboard: 245 on average.
    QImage palette(400, 300, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(0, 0, 250), qRgb(0, 0, 240)});
    for (int y = 0; y < palette.height(); ++y) {
        for (int x = 0; x < palette.width(); ++x)
            palette.setPixel(x, y, uint((x + y) % 2));
    }
    const QString palettePath = dir.filePath(QStringLiteral("blue.png"));
    ASSERT_TRUE(palette.save(palettePath));

    // Asks the shared cache for a preview of the loader's own size. The result is optional, and
    // the ASSERT in the loop below stops the test when the cache gives no picture.
    const auto fromCache = [](const QString &path) {
        return ThreadSafeImageCache::shared().preview(path, QSizeF(ImageCardLoader::previewSide,
                                                                   ImageCardLoader::previewSide));
    };
    QImage raw = oneBit;
    // At this ratio the 200 × 150 pixels count as 320 × 240 points, so the size in points is
    // larger than the size in pixels. Scaling that confuses the two would go wrong here.
    raw.setDevicePixelRatio(0.625);
    const struct {
        const char *name;
        std::optional<QImage> picture;
        QColor colour;
    } cases[] = {
        {"1-bit from the cache", fromCache(oneBitPath), QColor(255, 0, 0)},
        {"palette from the cache", fromCache(palettePath), QColor(0, 0, 245)},
        {"1-bit as read", raw, QColor(255, 0, 0)},
        {"palette as read", QImage(palettePath), QColor(0, 0, 245)},
    };
    // Each case gets a fresh card and no animation, so a single opaque picture is painted and its
    // colours can be checked without a second layer.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.picture);
        ImageCardModuleContent card;
        card.resize(124, 104);
        card.setImage(*c.picture, QStringLiteral("/picture.png"), Animation::none());
        QImage canvas(card.size() * 2, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(2);
        canvas.fill(QColor(0, 0, 0));
        card.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        // The photo's middle: the picture under the photo's 6 % veil.
        const QPoint middle = (card.artworkRect().center() * 2).toPoint();
        for (const QPoint offset : {QPoint(0, 0), QPoint(-30, -20), QPoint(25, 30)}) {
            const QColor seen = canvas.pixelColor(middle + offset);
            EXPECT_NEAR(seen.red(), c.colour.red() * 0.94, 3) << seen.name().toStdString();
            EXPECT_NEAR(seen.green(), c.colour.green() * 0.94, 3) << seen.name().toStdString();
            // For the palette pictures 245 × 0.94 is 230.3, while the two blues on their own would
            // give 235 and 225.6, both outside the tolerance of 3. The checkerboard must therefore
            // be blended as it is scaled down; picking single pixels would fail.
            EXPECT_NEAR(seen.blue(), c.colour.blue() * 0.94, 3) << seen.name().toStdString();
        }
    }
}

} // namespace
