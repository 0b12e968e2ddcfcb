/*
 * Checks how the desktop's wallpaper is found on GNOME, Plasma and Xfce, each of which stores it
 * differently: GSettings keys, an ini-like file of containments, and xfconf properties. The tests
 * write such settings into temporary or redirected places, ask the locator, and compare the path
 * it returns. Values that lead to a background XML or a wallpaper package are followed to one
 * picture inside. The GNOME and Xfce tests change settings through the desktops' own command-line
 * tools and skip when those are not installed.
 */
#include <gtest/gtest.h>

#include "platform/linux/GSettingsReader.h"
#include "platform/linux/XdgDesktopBackgroundLocator.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

namespace {

using Locator = XdgDesktopBackgroundLocator;

// True only when the program started, ended within the bound, did not crash and returned 0;
// waitForFinished also gives false for a program that could not be started.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(TestSupport::eventBoundMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Waits (processing events) until `read` gives `expected`: GIO's keyfile
// backend notices changes written by another process through a file monitor.
std::optional<QString> waitFor(const std::function<std::optional<QString>()> &read, const QString &expected)
{
    // On a timeout the last value read is returned instead of an error, so the caller's EXPECT_EQ
    // shows what was actually found.
    QDeadlineTimer deadline(TestSupport::eventBoundMs);
    std::optional<QString> value = read();
    while (value != expected && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        value = read();
    }
    return value;
}

TEST(DesktopBackgroundLocatorTest, DesktopFromXdgCurrentDesktop)
{
    // XDG_CURRENT_DESKTOP is a colon-separated list; the known desktop is recognised here although
    // it is the second entry.
    EXPECT_EQ(Locator::desktopFromEnvironment(QStringLiteral("ubuntu:GNOME")), Locator::Desktop::gnome);
    EXPECT_EQ(Locator::desktopFromEnvironment(QStringLiteral("X-Cinnamon")), Locator::Desktop::cinnamon);
    EXPECT_EQ(Locator::desktopFromEnvironment(QStringLiteral("MATE")), Locator::Desktop::mate);
    EXPECT_EQ(Locator::desktopFromEnvironment(QStringLiteral("KDE")), Locator::Desktop::plasma);
    EXPECT_EQ(Locator::desktopFromEnvironment(QStringLiteral("XFCE")), Locator::Desktop::xfce);
    EXPECT_EQ(Locator::desktopFromEnvironment(QStringLiteral("LXQt")), Locator::Desktop::other);
    EXPECT_EQ(Locator::desktopFromEnvironment(QString()), Locator::Desktop::other);
    // An unrecognised desktop has no source to ask, so locating gives no picture.
    EXPECT_FALSE(Locator(Locator::Desktop::other).locate({}));
}

TEST(DesktopBackgroundLocatorTest, UrisPathsAndBackgroundXml)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("sky.png"));
    TestSupport::writeFile(picture, "x");
    EXPECT_EQ(Locator::pictureFromUriOrPath(QUrl::fromLocalFile(picture).toString()), picture);
    EXPECT_EQ(Locator::pictureFromUriOrPath(picture), picture);
    // Only local pictures count: a web address and a text of blanks both give nothing.
    EXPECT_FALSE(Locator::pictureFromUriOrPath(QStringLiteral("https://example.org/sky.png")));
    EXPECT_FALSE(Locator::pictureFromUriOrPath(QStringLiteral("  ")));

    // The answer must come from the first static entry. The start time before it is passed over,
    // and the transition and second static entry, which name /other.png, must not win.
    const QString xml = dir.filePath(QStringLiteral("slideshow.xml"));
    TestSupport::writeFile(xml, QStringLiteral("<background><starttime><year>2020</year></starttime>"
                                               "<static><duration>60</duration><file>%1</file></static>"
                                               "<transition><from>%1</from><to>/other.png</to></transition>"
                                               "<static><file>/other.png</file></static></background>")
                                    .arg(picture)
                                    .toUtf8());
    EXPECT_EQ(Locator::pictureFromUriOrPath(QUrl::fromLocalFile(xml).toString()), picture);

    // Sized variants: the largest.
    const QString sized = dir.filePath(QStringLiteral("sized.xml"));
    // The sizes are compared, and the path is returned as written: /large.png is not created by
    // this test.
    TestSupport::writeFile(sized, QByteArray("<background><static><file>"
                                             "<size width=\"1024\" height=\"768\">/small.png</size>"
                                             "<size width=\"3840\" height=\"2160\">/large.png</size>"
                                             "</file></static></background>"));
    EXPECT_EQ(Locator::firstStaticPictureInBackgroundXml(sized), QStringLiteral("/large.png"));

    // A document type declaration (entities) is refused.
    const QString dtd = dir.filePath(QStringLiteral("dtd.xml"));
    TestSupport::writeFile(dtd, QByteArray("<?xml version=\"1.0\"?><!DOCTYPE background [<!ENTITY p \"/etc/x\">]>"
                                           "<background><static><file>&p;</file></static></background>"));
    // The refusal looks the same to the caller as a file that does not exist: no picture, and &p;
    // is never turned into a path.
    EXPECT_FALSE(Locator::firstStaticPictureInBackgroundXml(dtd));
    EXPECT_FALSE(Locator::firstStaticPictureInBackgroundXml(dir.filePath(QStringLiteral("missing.xml"))));
}

TEST(DesktopBackgroundLocatorTest, GnomeThroughGSettingsKeyfile)
{
    // GIO's keyfile backend under this test's XDG_CONFIG_HOME, for this
    // process and the gsettings tool alike (before GIO's first use).
    qputenv("GSETTINGS_BACKEND", "keyfile");
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        GTEST_SKIP() << "gsettings is not installed";
    // This is also the test's first read through the shared reader, so it has to come after the
    // backend is chosen above.
    if (!GSettingsReader::shared().string("org.gnome.desktop.background", "picture-uri").has_value())
        GTEST_SKIP() << "gsettings-desktop-schemas is not installed";

    QTemporaryDir dir;
    // None of the three pictures is created. The GNOME lookup is expected to return the configured
    // path whether or not a file is there.
    const QString light = dir.filePath(QStringLiteral("light.jpg"));
    const QString dark = dir.filePath(QStringLiteral("dark.jpg"));
    const QString xmlPicture = dir.filePath(QStringLiteral("xml.jpg"));
    const QString xml = dir.filePath(QStringLiteral("timed.xml"));
    TestSupport::writeFile(xml, QStringLiteral("<background><static><file>%1</file></static></background>")
                                    .arg(xmlPicture)
                                    .toUtf8());
    const QString gsettings = QStringLiteral("gsettings");
    // The tool writes from another process, so a successful return does not mean this process sees
    // the new value yet; that is why the results are read through waitFor.
    auto set = [&](const char *schema, const char *key, const QString &value) {
        return run(gsettings, {QStringLiteral("set"), QString::fromLatin1(schema), QString::fromLatin1(key), value});
    };
    ASSERT_TRUE(set("org.gnome.desktop.background", "picture-uri", QUrl::fromLocalFile(light).toString()));
    ASSERT_TRUE(set("org.gnome.desktop.background", "picture-uri-dark", QUrl::fromLocalFile(dark).toString()));
    // With the default scheme the light picture applies even though a dark one is already set.
    ASSERT_TRUE(set("org.gnome.desktop.interface", "color-scheme", QStringLiteral("default")));
    EXPECT_EQ(waitFor(&Locator::gnomePicture, light), light);

    // Only the scheme changes here, so the switch to the dark picture must come from
    // picture-uri-dark being consulted.
    ASSERT_TRUE(set("org.gnome.desktop.interface", "color-scheme", QStringLiteral("prefer-dark")));
    EXPECT_EQ(waitFor(&Locator::gnomePicture, dark), dark);

    // The scheme is still prefer-dark, so the dark key is read, and its XML file is followed to
    // the static picture inside.
    ASSERT_TRUE(set("org.gnome.desktop.background", "picture-uri-dark", QUrl::fromLocalFile(xml).toString()));
    EXPECT_EQ(waitFor(&Locator::gnomePicture, xmlPicture), xmlPicture);
}

TEST(DesktopBackgroundLocatorTest, PlasmaContainmentOfTheScreen)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.jpg"));
    TestSupport::writeFile(first, "x");
    const QString package = dir.filePath(QStringLiteral("Mountain"));
    QDir().mkpath(package + QStringLiteral("/contents/images"));
    // The largest picture is written neither first nor last, so picking by position would give the
    // wrong one.
    for (const char *name : {"1920x1080.png", "3840x2160.png", "1280x800.png"})
        TestSupport::writeFile(package + QStringLiteral("/contents/images/") + QLatin1String(name), "x");
    const QString config = dir.filePath(QStringLiteral("plasma-org.kde.plasma.desktop-appletsrc"));
    // Containment 2 is a panel that also claims screen 0 and the image plugin but has no wallpaper
    // group; the search has to get past it to containment 7. Containment 9 belongs to screen 1 and
    // names a package folder, as a plain path with a trailing slash, where 7 names a file by URL.
    TestSupport::writeFile(config, QStringLiteral("[ActionPlugins][0]\nRightButton;NoModifier=org.kde.contextmenu\n\n"
                                                  "[Containments][2]\nactivityId=\nformfactor=2\nlastScreen=0\n"
                                                  "plugin=org.kde.panel\nwallpaperplugin=org.kde.image\n\n"
                                                  "[Containments][7]\nactivityId=abc\nformfactor=0\nlastScreen=0\n"
                                                  "plugin=org.kde.plasma.folder\nwallpaperplugin=org.kde.image\n\n"
                                                  "[Containments][7][Wallpaper][org.kde.image][General]\n"
                                                  "Image=file://%1\nSlidePaths=/usr/share/wallpapers/\n\n"
                                                  "[Containments][9]\nactivityId=abc\nlastScreen=1\n"
                                                  "wallpaperplugin=org.kde.image\n\n"
                                                  "[Containments][9][Wallpaper][org.kde.image][General]\n"
                                                  "Image=%2/\n")
                                       .arg(first, package)
                                       .toUtf8());
    EXPECT_EQ(Locator::plasmaPicture(config, 0), first);
    // A package folder resolves to the highest resolution in contents/images, read from the file
    // names: the files themselves hold just an "x".
    EXPECT_EQ(Locator::plasmaPicture(config, 1), package + QStringLiteral("/contents/images/3840x2160.png"));
    // No containment was last on screen 2, and another screen's wallpaper must not stand in for
    // it.
    EXPECT_FALSE(Locator::plasmaPicture(config, 2));
    EXPECT_FALSE(Locator::plasmaPicture(dir.filePath(QStringLiteral("missing")), 0));
}

TEST(DesktopBackgroundLocatorTest, XfceThroughXfconfQuery)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xfconf-query"));
    if (program.isEmpty())
        GTEST_SKIP() << "xfconf is not installed";
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    // The activated xfconfd keeps its files under this test's folders.
    QDBusMessage update = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    // Without this registration QtDBus cannot marshal a map of strings, the argument type
    // UpdateActivationEnvironment takes.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> environment{{QStringLiteral("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME")},
                                       {QStringLiteral("HOME"), qEnvironmentVariable("HOME")}};
    update << QVariant::fromValue(environment);
    // The call blocks until the bus has replied, so the new environment is in place before
    // xfconf-query below can activate the daemon. It affects services started from then on, not
    // one already running.
    QDBusConnection::sessionBus().call(update);

    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("xfce.png"));
    const QString property = QStringLiteral("/backdrop/screen0/monitorTEST-1/workspace1/last-image");
    // The -n and -t options let xfconf-query create the property, which does not exist in a fresh
    // settings folder.
    ASSERT_TRUE(run(program, {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), property,
                              QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("string"),
                              QStringLiteral("-s"), picture}));
    EXPECT_EQ(Locator::xfcePicture({QStringLiteral("TEST-1"), 0, 1}), picture);
    // Differs from the lookup above only in the last number, the workspace: just workspace1 has a
    // picture, and workspace 0 must not borrow it.
    EXPECT_FALSE(Locator::xfcePicture({QStringLiteral("TEST-1"), 0, 0}));
    // The same property is asked for through a program path that does not exist, which has to end
    // as no picture and not as an error.
    EXPECT_FALSE(Locator::xfcePicture({QStringLiteral("TEST-1"), 0, 1}, dir.filePath(QStringLiteral("absent"))));
}

} // namespace

// Pipes and huge files in place of the desktop's configuration are skipped
// unread: nothing blocks and nothing reads gigabytes.
TEST(DesktopBackgroundLocatorTest, PipesAndHugeConfigurationFilesAreNotRead)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe");
    // Opening a pipe for reading normally blocks until somebody opens it for writing, and nobody
    // does here; a locator that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString huge = dir.filePath("huge");
    {
        // The scope closes the file before the locator looks at it. It begins like a real Plasma
        // configuration, so its first bytes give no reason to turn it down.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write("[Containments][1]\nlastScreen=0\nwallpaperplugin=org.kde.image\n") > 0);
        // 2 << 30 is 2,147,483,648 bytes, one more than a 32-bit int can hold, hence the qint64.
        ASSERT_TRUE(file.resize(qint64(2) << 30)); // sparse
    }
    // Both readers get both paths, since the XML parser and the Plasma configuration reader each
    // open files named by the desktop's settings.
    for (const QString &path : {pipe, huge}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(XdgDesktopBackgroundLocator::firstStaticPictureInBackgroundXml(path), std::nullopt);
        EXPECT_EQ(XdgDesktopBackgroundLocator::plasmaPicture(path, 0), std::nullopt);
    }
}
