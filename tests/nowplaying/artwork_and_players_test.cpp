/*
 * Checks how cover art is decoded, cached and shown, and how a player name or tile leads to an
 * installed desktop entry, its icon and its launch. Artwork tests push encoded bytes or files
 * through the shared image cache, directly or through asynchronous views and the cover widget,
 * then look at keys, counts and pixels. Player tests write desktop entries, icons and default
 * associations to disk and ask the lookup code to resolve them. Both halves rest on process-wide
 * state (the image cache, environment variables, remembered lookups), so set-up and clean-up
 * matter, and remembered entries must be forgotten after files change.
 */
#include "core/filedata/UserFileReads.h"
#include "foundation/MemoryBudget.h"
#include "foundation/Scheduler.h"
#include "kit/images/ThreadSafeImageCache.h"
#include "nowplaying/MusicArtworkCover.h"
#include "nowplaying/MusicIdleLaunchCard.h"
#include "nowplaying/MusicPlayers.h"
#include "platform/linux/XdgIconThemeLookup.h"
#include "nowplaying/PlaybackArtworkImageCache.h"
#include "platform/testing/RecordingApplicationOpener.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes a picture of one solid colour and encodes it in memory, so tests need no image files.
// Tests that compare colours use the default PNG, which is lossless; JPG may shift a colour
// slightly and serves where only the size counts.
QByteArray encoded(int w, int h, const char *format = "PNG", QColor color = Qt::red)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Waits (really) for the reading threads and the queued answer.
void settleLoads()
{
    // One load passes through several stages: a read, a decode, then an answer queued to this
    // thread that only processEvents delivers. A finished stage can start the next, so a single
    // pass could return too early; the loop repeats the sequence and has no early exit.
    for (int i = 0; i < 50; ++i) {
        UserFileReads::waitUntilIdle(200);
        TestSupport::waitForBackgroundWork(200);
        QCoreApplication::processEvents();
    }
}

// The cache is one object for the whole process. Clearing it before and after each test lets the
// tests use exact entry counts and keeps pictures from leaking into the next test.
class ArtworkCacheTest : public ::testing::Test {
public:
    ArtworkCacheTest() { PlaybackArtworkImageCache::shared().clear(); }
    ~ArtworkCacheTest() override { PlaybackArtworkImageCache::shared().clear(); }
};

TEST_F(ArtworkCacheTest, KeysNameTheSource)
{
    using Source = PlaybackArtworkSource;
    // No artwork and remote artwork both give an empty key, which means there is nothing to look
    // up in or store under the shared cache.
    EXPECT_EQ(PlaybackArtworkImageCache::cacheKey(std::nullopt), QString());
    EXPECT_EQ(PlaybackArtworkImageCache::cacheKey(Source::remote(QUrl(QStringLiteral("https://a/b.jpg")))), QString());
    // The key holds the caller's token and not the bytes: "x" does not appear in it. Whoever
    // supplies new bytes must therefore supply a new token, or the old picture would be found.
    EXPECT_EQ(PlaybackArtworkImageCache::cacheKey(Source::imageData("x", QStringLiteral("t1"))), QStringLiteral("data#t1"));
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/cover.png"));
    EXPECT_EQ(PlaybackArtworkImageCache::cacheKey(Source::file(file, QStringLiteral("a"))), QStringLiteral("/tmp/cover.png#a"));
    // The token is part of a file's key too, so a cover rewritten at the same path gets a new
    // entry once its token changes.
    EXPECT_NE(PlaybackArtworkImageCache::cacheKey(Source::file(file, QStringLiteral("a"))),
              PlaybackArtworkImageCache::cacheKey(Source::file(file, QStringLiteral("b"))));
}

// The collapse's budget never takes the cover a view shows (the playing
// track's): the cache drops only whole pictures, so a share smaller than
// that one picture would drop it on every collapse and decode it again.
TEST_F(ArtworkCacheTest, TheBudgetKeepsTheCoverOnScreen)
{
    PlaybackArtworkImageCache &cache = PlaybackArtworkImageCache::shared();
    AsyncPlaybackArtworkImage current;
    PlaybackArtworkSource source = PlaybackArtworkSource::imageData(encoded(256, 256), QStringLiteral("current"));
    current.setSource(source);
    // The view must really hold its picture before the budget shrinks, as being held is what
    // protects the entry. A failure here stops the test, since the later checks would mean
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !current.image().isNull() && !current.isLoading(); }, TestSupport::eventBoundMs));
    cache.loadImage(encoded(200, 200), QStringLiteral("older")); // no view holds it
    ASSERT_EQ(cache.count(), 2);
    // The held picture costs 256 * 256 * 4 = 262144 bytes at four bytes a pixel. The 200 x 200 one
    // is in the cache but is not counted, because its returned image was dropped.
    EXPECT_EQ(cache.inUseCost(), 256 * 256 * 4);

    MemoryBudget &budget = MemoryBudget::shared();
    const qint64 limit = budget.limit();
    // 1024 bytes is less than either picture, so shrinking has to drop whatever it is allowed to
    // drop. What is left afterwards is exactly what counts as in use.
    budget.setLimit(1024);
    budget.shrink();
    // The budget is shared by the whole process, so the former limit is put back before the
    // results are checked.
    budget.setLimit(limit);
    EXPECT_FALSE(cache.find(PlaybackArtworkImageCache::cacheKey(source)).isNull());
    EXPECT_TRUE(cache.find(QStringLiteral("data#older")).isNull());
    EXPECT_EQ(cache.count(), 1);
}

TEST_F(ArtworkCacheTest, DecodingShrinksToTheLimitAndRejectsNonImages)
{
    // The longer side is brought down to the limit and the other follows in proportion: 1000 x 500
    // at 256 gives 256 x 128, costing 131072 bytes.
    const auto big = PlaybackArtworkImageCache::downsampledImage(encoded(1000, 500, "JPG"), 256);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->image.size(), QSize(256, 128));
    EXPECT_EQ(big->cost, 256 * 128 * 4);
    // A picture already within the limit keeps its size; it is not scaled up to 256.
    const auto small = PlaybackArtworkImageCache::downsampledImage(encoded(40, 30), 256);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image.size(), QSize(40, 30));
    EXPECT_FALSE(PlaybackArtworkImageCache::downsampledImage("<html>not found</html>", 256));
    EXPECT_FALSE(PlaybackArtworkImageCache::downsampledImage(QByteArray(), 256));
    // Bytes that do not decode return a null image and leave no entry behind, so a bad cover does
    // not take up one of the limited places.
    EXPECT_TRUE(PlaybackArtworkImageCache::shared().loadImage("garbage", QStringLiteral("g")).isNull());
    EXPECT_EQ(PlaybackArtworkImageCache::shared().count(), 0);
}

TEST_F(ArtworkCacheTest, BothLimitsHoldAndTheOldestGoesFirst)
{
    auto &cache = PlaybackArtworkImageCache::shared();
    const QByteArray bytes = encoded(300, 300);
    for (int i = 0; i < 14; ++i)
        cache.loadImage(bytes, QString::number(i));
    // Fourteen loads against a limit of twelve entries push out the two oldest, 0 and 1, and leave
    // 2 to 13.
    EXPECT_EQ(cache.count(), 12);
    EXPECT_TRUE(cache.find(QStringLiteral("data#0")).isNull());
    EXPECT_TRUE(cache.find(QStringLiteral("data#1")).isNull());
    EXPECT_FALSE(cache.find(QStringLiteral("data#13")).isNull());
    // A hit keeps an entry young.
    cache.find(QStringLiteral("data#2"));
    // The cache is full again, so this load costs one entry its place. The lookup just before
    // moved 2 behind 13 in age, which makes 3 the oldest and the one to go.
    cache.loadImage(bytes, QStringLiteral("new"));
    EXPECT_FALSE(cache.find(QStringLiteral("data#2")).isNull());
    EXPECT_TRUE(cache.find(QStringLiteral("data#3")).isNull());

    cache.clear();
    // The pixels are left uninitialised, because only the cost passed to insert matters here.
    // Three such pictures would come to 12 MiB, so the cost limit has to drop the first although
    // the entry count is far below twelve.
    const QImage huge(1024, 1024, QImage::Format_ARGB32); // 4 MiB each
    // insert takes the complete key as given, unlike loadImage, which puts "data#" before its
    // token. That is why the lookup below asks for plain "c".
    cache.insert(QStringLiteral("a"), huge, 4 * 1024 * 1024);
    cache.insert(QStringLiteral("b"), huge, 4 * 1024 * 1024);
    cache.insert(QStringLiteral("c"), huge, 4 * 1024 * 1024);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_LE(cache.totalCost(), PlaybackArtworkImageCache::costLimit);
    EXPECT_FALSE(cache.find(QStringLiteral("c")).isNull());
}

TEST_F(ArtworkCacheTest, FilesThatAreMissingOrEmptyShowThePlaceholderAndCacheNothing)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    // An empty file exists and can be opened, so it gets past a mere check for existence and fails
    // only for want of bytes to decode.
    TestSupport::writeFile(empty, QByteArray());
    auto &cache = PlaybackArtworkImageCache::shared();
    EXPECT_TRUE(cache.loadFile(dir.filePath(QStringLiteral("missing.png")), QStringLiteral("x")).isNull());
    EXPECT_TRUE(cache.loadFile(empty, QStringLiteral("x")).isNull());
    EXPECT_EQ(cache.count(), 0);
    const QString good = dir.filePath(QStringLiteral("cover.jpg"));
    TestSupport::writeFile(good, encoded(600, 600, "JPG"));
    EXPECT_EQ(cache.loadFile(good, QStringLiteral("x")).size(), QSize(256, 256));
    // loadFile stores under path, "#" and token, the same form cacheKey builds, so a view given
    // this file source would find the entry.
    EXPECT_FALSE(cache.find(good + QStringLiteral("#x")).isNull());
}

TEST_F(ArtworkCacheTest, ViewsLoadOffTheMainThreadAndDropStaleResults)
{
    AsyncPlaybackArtworkImage view;
    QSignalSpy changed(&view, &AsyncPlaybackArtworkImage::imageChanged);
    // The two pictures differ in size as well as in token, so the size checked below shows which
    // result was applied.
    view.setSource(PlaybackArtworkSource::imageData(encoded(500, 500, "JPG", Qt::red), QStringLiteral("first")));
    // Switching before the first result arrives: only the second applies.
    view.setSource(PlaybackArtworkSource::imageData(encoded(64, 64, "PNG", Qt::blue), QStringLiteral("second")));
    settleLoads();
    ASSERT_FALSE(view.image().isNull());
    EXPECT_EQ(view.image().size(), QSize(64, 64));
    EXPECT_EQ(view.loadedKey(), QStringLiteral("data#second"));
    // One signal for two sources: the outdated result must be dropped silently, without a brief
    // change to the first picture.
    EXPECT_EQ(changed.count(), 1);

    // A second view of the same artwork gets it from the cache at once.
    AsyncPlaybackArtworkImage other;
    other.setSource(PlaybackArtworkSource::imageData(encoded(64, 64, "PNG", Qt::blue), QStringLiteral("second")));
    // No events have been processed since setSource, so the image can only have been set within
    // that call, from the cache.
    EXPECT_FALSE(other.image().isNull());
    EXPECT_FALSE(other.isLoading());

    // A web address never touches the shared cache.
    const int count = PlaybackArtworkImageCache::shared().count();
    AsyncPlaybackArtworkImage remote;
    remote.setSource(PlaybackArtworkSource::remote(QUrl(QStringLiteral("file:///etc/passwd"))));
    settleLoads();
    EXPECT_TRUE(remote.image().isNull());
    EXPECT_EQ(PlaybackArtworkImageCache::shared().count(), count);
}

TEST_F(ArtworkCacheTest, TheCoverRedrawsForNewArtworkAndEveryPixelRatio)
{
    MusicArtworkCover cover;
    cover.setSide(98);
    // Renders the cover into a frame of side * ratio pixels and returns the middle one: 49 at
    // ratio 1, 98 at ratio 2. The black fill has no red or blue, so a cover that draws nothing
    // fails the colour checks.
    auto centreOf = [&](double dpr) {
        QImage frame(cover.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(dpr);
        frame.fill(Qt::black);
        cover.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        return frame.pixelColor(int(49 * dpr), int(49 * dpr));
    };
    PlaybackSnapshot s;
    s.appName = QStringLiteral("Spotify");
    s.isLive = true;
    s.artworkSource = PlaybackArtworkSource::imageData(encoded(64, 64, "PNG", Qt::red), QStringLiteral("red"));
    cover.setPlayback(s);
    settleLoads();
    EXPECT_GT(centreOf(1).red(), 200);
    // Nothing about the playback changed, only the ratio. A drawing kept from ratio 1 must not be
    // reused in a way that leaves the centre wrong at ratio 2.
    EXPECT_GT(centreOf(2).red(), 200); // the same artwork at another ratio
    s.artworkSource = PlaybackArtworkSource::imageData(encoded(64, 64, "PNG", Qt::blue), QStringLiteral("blue"));
    cover.setPlayback(s);
    settleLoads();
    const QColor blue = centreOf(2);
    // Both channels are checked, since a leftover of the red cover would show as a high red value.
    // The loose bounds allow for scaling and shading.
    EXPECT_GT(blue.blue(), 200);
    EXPECT_LT(blue.red(), 50);
}

// ---- players ------------------------------------------------------------------------

class PlayersTest : public ::testing::Test {
public:
    // Makes the test's own entries the only ones to be found: they go into the user's data
    // directory, while XDG_DATA_DIRS points at an empty directory so that players installed on the
    // machine cannot answer. Remembered entries and badges are dropped last, so the next lookup
    // sees this set-up.
    PlayersTest()
    {
        applications = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/applications");
        QDir().mkpath(applications);
        qputenv("XDG_DATA_DIRS", QFile::encodeName(emptyData.path()));
        MusicPlayers::forgetResolvedEntries();
        MusicPlayers::clearBadgeCache();
    }
    // Removes the whole applications directory and the default associations, then forgets what was
    // resolved from them. The data and config homes must therefore be disposable ones when these
    // tests run.
    ~PlayersTest() override
    {
        QDir(applications).removeRecursively();
        QFile::remove(configHome() + QStringLiteral("/mimeapps.list"));
        qunsetenv("XDG_DATA_DIRS");
        MusicPlayers::forgetResolvedEntries();
        MusicPlayers::clearBadgeCache();
    }
    // Reads the variable directly and has no fallback, so XDG_CONFIG_HOME must be set; with an
    // empty value the path would become /mimeapps.list at the root.
    static QString configHome() { return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")); }
    // Writes a desktop entry whose Name equals its id. The extra text is appended as it is after
    // the Exec line, so it must consist of whole lines ending in a newline. Passing the three
    // values to one arg call keeps a "%1" inside a value from being replaced in turn.
    void addEntry(const QString &id, const QString &exec, const QString &extra = QString())
    {
        TestSupport::writeFile(applications + QLatin1Char('/') + id + QStringLiteral(".desktop"),
                               QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n%3")
                                   .arg(id, exec, extra)
                                   .toUtf8());
        // Resolved entries are remembered, so without this a test that adds an entry after a
        // lookup would still get the earlier answer.
        MusicPlayers::forgetResolvedEntries();
    }
    QTemporaryDir emptyData;
    QString applications;
    // Stands in for the real opener and records the entries it is given, so a click can be checked
    // without starting a program.
    RecordingApplicationOpener opener;
};

TEST_F(PlayersTest, PlayerNamesPickTheirPlayer)
{
    using T = MusicLaunchTarget;
    struct Case {
        const char *name;
        std::optional<T> target;
    };
    const Case cases[] = {
        {"QQ音乐", T::qqMusic},          {"腾讯", T::qqMusic},   {"网易云音乐", T::netEaseMusic},
        {"NetEase", T::netEaseMusic},    {"Spotify", T::spotify}, {"Music", T::music},
        {"音乐", T::music},              {"Radio", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MusicPlayers::targetForAppName(QString::fromUtf8(c.name)), c.target) << c.name;
    // A name that belongs to no target has no badge either; the short form returns a null image
    // and does not fall back to the neutral symbol.
    EXPECT_TRUE(MusicPlayers::playerBadgeIcon(QStringLiteral("Radio"), 32).isNull());
}

// The system player's slot is badged with the icon of the player that
// answered: its installed desktop entry's icon, else the icon theme's icon of
// its entry or its own name (cmus names no entry), else a neutral player
// symbol. Only a snapshot that names no player of its own gets the default
// player's icon.
TEST_F(PlayersTest, TheAnsweringPlayersOwnIconBadgesTheMusicSlot)
{
    QTemporaryDir icons;
    // Each icon is a single colour, so the colour at a badge's centre tells which source it came
    // from: red for vlc, blue for rhythmbox, green for the theme's cmus.
    auto iconFile = [&](const QString &name, QColor color) {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(color);
        const QString path = icons.filePath(name + QStringLiteral(".png"));
        EXPECT_TRUE(image.save(path));
        return path;
    };
    addEntry(QStringLiteral("vlc"), QStringLiteral("vlc %U"),
             QStringLiteral("Icon=") + iconFile(QStringLiteral("vlc"), Qt::red) + QLatin1Char('\n'));
    // The default audio player, whose icon must not stand for another player.
    addEntry(QStringLiteral("rhythmbox"), QStringLiteral("rhythmbox %U"),
             QStringLiteral("Icon=%1\nCategories=Audio;Player;\n").arg(iconFile(QStringLiteral("rb"), Qt::blue)));
    // An icon theme that has an icon for cmus.
    const QString hicolor = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/icons/hicolor");
    QDir().mkpath(hicolor + QStringLiteral("/48x48/apps"));
    // A theme's index file names the directories that hold its icons; a picture in a directory not
    // listed there would not be found.
    TestSupport::writeFile(hicolor + QStringLiteral("/index.theme"),
                           "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                           "[48x48/apps]\nSize=48\nType=Fixed\n");
    QImage green(48, 48, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(hicolor + QStringLiteral("/48x48/apps/cmus.png")));
    // The lookup is shared and keeps what it has read, so it must be told to read again once the
    // theme's files are in place.
    XdgIconThemeLookup::shared().reload();
    // Cleans up from a destructor so that the theme also goes away when a later ASSERT leaves the
    // test early. The fixture does not cover it, as the icons lie outside the applications
    // directory. The reload comes after the removal, or the shared lookup would keep the deleted
    // icon.
    struct RemoveTheme {
        QString path;
        ~RemoveTheme()
        {
            QDir(path).removeRecursively();
            XdgIconThemeLookup::shared().reload();
        }
    } removeTheme{hicolor};

    const QImage neutral = MusicPlayers::neutralPlayerBadge(32);
    ASSERT_FALSE(neutral.isNull());
    const QImage defaultPlayer = MusicPlayers::playerBadgeIcon(QStringLiteral("Music"), 32);
    ASSERT_FALSE(defaultPlayer.isNull());
    EXPECT_EQ(defaultPlayer.pixelColor(defaultPlayer.width() / 2, defaultPlayer.height() / 2), QColor(Qt::blue));

    struct Case {
        const char *name;
        const char *entry;
        const char *player;
        QColor centre; // invalid: the neutral badge
    };
    // The rows go down the fallback order. "Cmus Remote" has no icon under its full name, so its
    // first word, cmus, finds the green one. With an unknown player the result is neutral and not
    // blue; blue is right only when entry and player are both empty.
    const Case cases[] = {
        {"an installed entry", "vlc", "VLC media player", Qt::red},
        {"no entry, a themed icon of its name", "", "cmus", Qt::green},
        {"no entry, a themed icon of its name's first word", "", "Cmus Remote", Qt::green},
        {"an entry not installed, a themed icon of its name", "not-installed", "cmus", Qt::green},
        {"no icon anywhere", "not-installed", "Unknown Player", QColor()},
        {"no entry and no icon", "", "Unknown Player", QColor()},
        {"a snapshot naming no player", "", "", Qt::blue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage badge = MusicPlayers::playerBadgeIcon(QStringLiteral("Music"), QString::fromLatin1(c.entry),
                                                           QString::fromLatin1(c.player), 32);
        ASSERT_FALSE(badge.isNull());
        if (c.centre.isValid())
            EXPECT_EQ(badge.pixelColor(badge.width() / 2, badge.height() / 2), c.centre);
        else
            EXPECT_EQ(badge, neutral);
    }
    // The name is lower-cased and its spaces become hyphens, then the first word follows as a
    // second choice. The more exact name comes first.
    EXPECT_EQ(MusicPlayers::iconNamesForPlayer(QStringLiteral("VLC media player")),
              (QStringList{QStringLiteral("vlc-media-player"), QStringLiteral("vlc")}));
    // The name comes from the player and ends up in an icon lookup, so one shaped like a path
    // gives no candidates at all.
    EXPECT_EQ(MusicPlayers::iconNamesForPlayer(QStringLiteral("../x")), QStringList{});
}

TEST_F(PlayersTest, TilesOpenInstalledPlayersAndReportMissingOnes)
{
    addEntry(QStringLiteral("com.spotify.Client"), QStringLiteral("flatpak run com.spotify.Client"));
    // The closing quote is left out on purpose, so that the file exists but its command cannot be
    // split into arguments.
    addEntry(QStringLiteral("qqmusic"), QStringLiteral("qqmusic \"unclosed"));
    MusicLaunchAppIconButton spotify(MusicLaunchTarget::spotify, 44, &opener);
    spotify.show();
    QSignalSpy launched(&spotify, &MusicLaunchAppIconButton::launched);
    QTest::mouseClick(&spotify, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(launched.count(), 1);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first().id, QStringLiteral("com.spotify.Client"));

    // The first identifier wins once it is installed.
    addEntry(QStringLiteral("spotify"), QStringLiteral("spotify %U"));
    // The same button is clicked again, so the target must be resolved at click time and not once
    // when the button is made.
    QTest::mouseClick(&spotify, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opener.opened.last().id, QStringLiteral("spotify"));

    // An Exec line that does not parse counts as not installed.
    MusicIdleLaunchCard idle(&opener);
    idle.resize(234, 115);
    idle.show();
    QSignalSpy missing(&idle, &MusicIdleLaunchCard::missingMusicApp);
    QTest::mouseClick(idle.tile(MusicLaunchTarget::qqMusic), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(idle.tile(MusicLaunchTarget::netEaseMusic), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(missing.count(), 2);
    EXPECT_EQ(missing.at(0).at(0).toString(), QStringLiteral("QQ音乐"));
    EXPECT_EQ(missing.at(1).at(0).toString(), QStringLiteral("网易云音乐"));
    // The count is still the two Spotify launches: a tile without a usable entry reports its name
    // and does not call the opener.
    EXPECT_EQ(opener.opened.size(), 2);
    EXPECT_TRUE(MusicPlayers::icon(MusicLaunchTarget::qqMusic, 44).isNull());
    // The spotify entry has no Icon line, yet an icon is expected, so finding one must not depend
    // on that line.
    EXPECT_FALSE(MusicPlayers::icon(MusicLaunchTarget::spotify, 44).isNull());
}

TEST_F(PlayersTest, TheMusicTileIsTheDefaultAudioPlayerElseTheFirstAudioPlayer)
{
    EXPECT_EQ(MusicPlayers::entryFor(MusicLaunchTarget::music), std::nullopt);
    // zplayer is written before aplayer, yet aplayer is expected below, so the order in which
    // entries were created must not decide.
    addEntry(QStringLiteral("zplayer"), QStringLiteral("zplayer"), QStringLiteral("Categories=AudioVideo;Audio;Player;\n"));
    addEntry(QStringLiteral("aplayer"), QStringLiteral("aplayer"), QStringLiteral("Categories=Audio;Player;\n"));
    addEntry(QStringLiteral("editor"), QStringLiteral("editor"), QStringLiteral("Categories=Audio;AudioVideoEditing;\n"));
    ASSERT_TRUE(MusicPlayers::entryFor(MusicLaunchTarget::music));
    EXPECT_EQ(MusicPlayers::entryFor(MusicLaunchTarget::music)->id, QStringLiteral("aplayer"));

    // Only the [Default Applications] group and the exact type count: x.desktop and y.desktop are
    // left out. The listed order is kept and ".desktop" is cut off. "gone" stays in the list, as
    // whether it is installed is settled later.
    EXPECT_EQ(MusicPlayers::defaultApplications("[Added Associations]\naudio/mpeg=x.desktop\n"
                                                "[Default Applications]\naudio/mp4=y.desktop\naudio/mpeg=gone.desktop;zplayer.desktop;\n",
                                                QStringLiteral("audio/mpeg")),
              (QStringList{QStringLiteral("gone"), QStringLiteral("zplayer")}));
    TestSupport::writeFile(configHome() + QStringLiteral("/mimeapps.list"),
                           "[Default Applications]\naudio/mpeg=gone.desktop;zplayer.desktop;\n");
    // The associations file was written directly and not through addEntry, so the remembered
    // answer, aplayer, has to be dropped by hand.
    MusicPlayers::forgetResolvedEntries();
    // "gone" is listed first but has no entry, so the search moves on to zplayer, which then wins
    // over aplayer, the choice without a default.
    EXPECT_EQ(MusicPlayers::entryFor(MusicLaunchTarget::music)->id, QStringLiteral("zplayer"));
    ASSERT_TRUE(MusicPlayers::open(opener, MusicLaunchTarget::music));
    EXPECT_EQ(opener.opened.last().id, QStringLiteral("zplayer"));
}

TEST(PlayerIconTest, CroppingTrimsTheTransparentMarginKeepingOnePixel)
{
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    EXPECT_EQ(MusicPlayers::croppedToVisibleBounds(icon).size(), QSize(64, 64)); // fully transparent: unchanged
    for (int y = 10; y < 50; ++y)
        for (int x = 20; x < 40; ++x)
            icon.setPixelColor(x, y, Qt::green);
    // If this faint pixel counted, the bounds would start at 2, 2 and the result would be 40 x 50.
    icon.setPixelColor(2, 2, QColor(0, 0, 0, 8)); // below the visibility threshold
    const QImage cropped = MusicPlayers::croppedToVisibleBounds(icon);
    // The green block covers x 20 to 39 and y 10 to 49, so 20 x 40, and one pixel on each side
    // makes 22 x 42. Pixel 1, 1 of the result is therefore 20, 10 of the icon.
    EXPECT_EQ(cropped.size(), QSize(22, 42));
    EXPECT_EQ(cropped.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(cropped.pixelColor(1, 1), QColor(Qt::green));
    QImage large(600, 600, QImage::Format_ARGB32);
    large.fill(Qt::transparent);
    large.setPixelColor(300, 300, Qt::red);
    // One visible pixel plus a margin of two on both sides gives 1 + 2 + 2 = 5, so the margin
    // grows with the icon's size.
    EXPECT_EQ(MusicPlayers::croppedToVisibleBounds(large).size(), QSize(5, 5)); // margin 2 at 600 px
}

// Launches a real process through the platform's opener and has the started script write down what
// it received. It does not use the players fixture, so it sets up and clears the entry, the
// environment and the remembered lookups itself.
TEST(PlayerLaunchTest, TheEntrysArgumentsReachThePlayerIntactWithoutAShell)
{
    QTemporaryDir dir;
    const QString applications =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    QDir().mkpath(applications);
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("none"))));
    const QString out = dir.filePath(QStringLiteral("arguments.txt"));
    const QString script = dir.filePath(QStringLiteral("record.sh"));
    // The script writes one argument per line to a temporary name and renames it when done. The
    // test waits only for the final name to exist, so without the rename it could read a
    // half-written file.
    TestSupport::writeFile(script, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                                                  "mv '%1.tmp' '%1'\n")
                                       .arg(out)
                                       .toUtf8());
    // The entry names the script itself as its program, so it must be executable to be started.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Each quoted part must arrive as one argument: a shell would end the command at an unquoted
    // ";", and careless splitting would break "a b" in two. No files are passed, so %U adds
    // nothing and two lines are expected.
    TestSupport::writeFile(applications + QStringLiteral("/qqmusic.desktop"),
                           QStringLiteral("[Desktop Entry]\nType=Application\nName=QQ音乐\nExec=%1 \"a b\" \"c;d\" %U\n")
                               .arg(script)
                               .toUtf8());
    MusicPlayers::forgetResolvedEntries();
    const std::unique_ptr<ApplicationOpener> desktop = ApplicationOpener::create();
    ASSERT_TRUE(MusicPlayers::open(*desktop, MusicLaunchTarget::qqMusic));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, TestSupport::eventBoundMs));
    EXPECT_EQ(TestSupport::readFile(out), QByteArray("a b\nc;d\n"));
    QFile::remove(applications + QStringLiteral("/qqmusic.desktop"));
    qunsetenv("XDG_DATA_DIRS");
    MusicPlayers::forgetResolvedEntries();
}

TEST_F(ArtworkCacheTest, CoverPathsThatArePipesOrDevicesAreNeverRead)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("cover.png"));
    // Opening a pipe that has no writer blocks the reader, and /dev/zero never ends. loadFile runs
    // on the test's own thread here, so reading either one would hang the test instead of failing
    // it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.jpg"));
    // The link carries an ordinary picture name, so neither the name nor the link itself gives the
    // device away; what it points to has to be looked at.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    auto &cache = PlaybackArtworkImageCache::shared();
    for (const QString &path : {pipe, zero})
        EXPECT_TRUE(cache.loadFile(path, QStringLiteral("x")).isNull()) << path.toStdString();
}

} // namespace
