/*
 * Finds the picture file the desktop shows as its background, by asking the settings store of
 * whichever desktop is running. The desktop is determined once from the environment, and locate()
 * then picks the matching reader: GSettings for three desktops, a configuration file for Plasma,
 * and a child process for Xfce. Values from GSettings and Xfce go through pictureFromUriOrPath(),
 * which follows a background XML file to a picture, while Plasma values may name a package folder
 * that is searched for its largest image. An empty optional means that no usable picture was
 * found, and a returned path need not exist.
 */
#include "platform/linux/XdgDesktopBackgroundLocator.h"

#include "foundation/SafeDataFile.h"
#include "platform/linux/GSettingsReader.h"
#include "platform/ChildProcess.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTextStream>
#include <QUrl>
#include <QWindow>
#include <QXmlStreamReader>

#include <memory>

namespace {

// Applied to starting the program and again to its finishing, so one query can hold its caller for
// about twice this long.
constexpr int xfconfTimeoutMs = 2000;

QString configHome()
{
    const QByteArray env = qgetenv("XDG_CONFIG_HOME");
    // A relative value is ignored, as the XDG base directory rules ask, and the default is used.
    if (!env.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(env)))
        return QString::fromLocal8Bit(env);
    return QDir::homePath() + QStringLiteral("/.config");
}

// Judges by the suffix alone, in any letter case, without opening the file.
bool isImageName(const QString &name)
{
    static const QStringList suffixes{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("webp"), QStringLiteral("svg"),  QStringLiteral("bmp")};
    return suffixes.contains(QFileInfo(name).suffix().toLower());
}

} // namespace

// The locator is built on the first call and kept for the life of the process, so later changes to
// XDG_CURRENT_DESKTOP have no effect.
const DesktopBackgroundLocator &DesktopBackgroundLocator::system()
{
    static const XdgDesktopBackgroundLocator locator(
        XdgDesktopBackgroundLocator::desktopFromEnvironment(QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP"))));
    return locator;
}

std::optional<DesktopPictureScreen> DesktopBackgroundLocator::currentScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return std::nullopt;
    // The screen of the focused window is preferred, then the primary one, then the first in the
    // list, which is known to exist here.
    QScreen *screen = nullptr;
    if (QWindow *focus = QGuiApplication::focusWindow())
        screen = focus->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        screen = screens.first();
    // indexOf() gives -1 for a screen that is not in the list, which is raised to 0 so that the
    // index is never negative.
    return DesktopPictureScreen{screen->name(), int(std::max<qsizetype>(screens.indexOf(screen), 0)), 0};
}

XdgDesktopBackgroundLocator::Desktop XdgDesktopBackgroundLocator::desktopFromEnvironment(const QString &value)
{
    // The variable is a colon-separated list, and the first name recognised wins. For
    // "ubuntu:GNOME" the first part matches nothing and the second gives Desktop::gnome.
    for (const QString &raw : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed().toUpper();
        if (name == QLatin1String("X-CINNAMON") || name == QLatin1String("CINNAMON"))
            return Desktop::cinnamon;
        if (name == QLatin1String("MATE"))
            return Desktop::mate;
        if (name == QLatin1String("KDE"))
            return Desktop::plasma;
        if (name == QLatin1String("XFCE"))
            return Desktop::xfce;
        if (name == QLatin1String("GNOME") || name == QLatin1String("UNITY") || name == QLatin1String("BUDGIE")
            || name == QLatin1String("PANTHEON") || name == QLatin1String("GNOME-CLASSIC")
            || name == QLatin1String("GNOME-FLASHBACK"))
            return Desktop::gnome;
    }
    return Desktop::other;
}

// Only Plasma and Xfce look at the screen; the other readers return one picture for all screens.
std::optional<QString> XdgDesktopBackgroundLocator::locate(const DesktopPictureScreen &screen) const
{
    switch (m_desktop) {
    case Desktop::gnome: return gnomePicture();
    case Desktop::cinnamon: return cinnamonPicture();
    case Desktop::mate: return matePicture();
    case Desktop::plasma:
        return plasmaPicture(configHome() + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc"), screen.index);
    case Desktop::xfce: return xfcePicture(screen);
    case Desktop::other: break;
    }
    return std::nullopt;
}

std::optional<QString> XdgDesktopBackgroundLocator::gnomePicture()
{
    const GSettingsReader &gsettings = GSettingsReader::shared();
    const std::optional<QString> scheme = gsettings.string("org.gnome.desktop.interface", "color-scheme");
    if (scheme && *scheme == QLatin1String("prefer-dark")) {
        const std::optional<QString> dark = gsettings.string("org.gnome.desktop.background", "picture-uri-dark");
        // An unset or blank dark picture falls through to the light one. A dark value that is set
        // but cannot be resolved does not: its empty result is returned as it is.
        if (dark && !dark->trimmed().isEmpty())
            return pictureFromUriOrPath(*dark);
    }
    const std::optional<QString> light = gsettings.string("org.gnome.desktop.background", "picture-uri");
    return light ? pictureFromUriOrPath(*light) : std::nullopt;
}

std::optional<QString> XdgDesktopBackgroundLocator::cinnamonPicture()
{
    const std::optional<QString> uri =
        GSettingsReader::shared().string("org.cinnamon.desktop.background", "picture-uri");
    return uri ? pictureFromUriOrPath(*uri) : std::nullopt;
}

std::optional<QString> XdgDesktopBackgroundLocator::matePicture()
{
    const std::optional<QString> path = GSettingsReader::shared().string("org.mate.background", "picture-filename");
    return path ? pictureFromUriOrPath(*path) : std::nullopt;
}

std::optional<QString> XdgDesktopBackgroundLocator::pictureFromUriOrPath(const QString &raw)
{
    const QString value = raw.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    QString path;
    if (value.startsWith(QLatin1Char('/'))) {
        path = value;
    } else {
        const QUrl url(value);
        if (!url.isLocalFile())
            return std::nullopt;
        path = url.toLocalFile();
    }
    if (path.isEmpty())
        return std::nullopt;
    path = QDir::cleanPath(path);
    // An XML file describes a slideshow rather than being a picture, so a picture it names is
    // returned in its place.
    if (QFileInfo(path).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        return firstStaticPictureInBackgroundXml(path);
    return path;
}

std::optional<QString> XdgDesktopBackgroundLocator::firstStaticPictureInBackgroundXml(const QString &xmlPath)
{
    // Only a regular file of sane size: a pipe in its place never blocks.
    const SafeDataFile::ReadResult read = SafeDataFile::read(xmlPath, 4 * 1024 * 1024);
    if (!read.isRead())
        return std::nullopt;
    QXmlStreamReader xml(read.bytes);
    int staticDepth = -1;
    int depth = 0;
    bool inFile = false;
    QString fileText;
    QString bestSized;
    qint64 bestArea = -1;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            return std::nullopt; // no document type declarations (entities) from a config file
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto name = xml.name();
            if (staticDepth < 0 && name == QLatin1String("static")) {
                staticDepth = depth;
            } else if (staticDepth >= 0 && name == QLatin1String("file")) {
                inFile = true;
                fileText.clear();
            } else if (inFile && name == QLatin1String("size")) {
                // Missing or unreadable attributes count as 0. An area of 0 still beats the
                // initial -1, so a lone <size> without dimensions is usable.
                const qint64 area = xml.attributes().value(QLatin1String("width")).toLongLong()
                                    * xml.attributes().value(QLatin1String("height")).toLongLong();
                const QString text = xml.readElementText().trimmed();
                // readElementText() has already consumed the closing tag, so the main loop never
                // sees that EndElement and the depth is lowered here. Otherwise the comparison
                // with staticDepth would be off from then on.
                --depth;
                if (!text.isEmpty() && area > bestArea) {
                    bestArea = area;
                    bestSized = text;
                }
            }
        } else if (token == QXmlStreamReader::Characters && inFile) {
            fileText += xml.text();
        } else if (token == QXmlStreamReader::EndElement) {
            if (inFile && xml.name() == QLatin1String("file")) {
                // A sized picture is preferred over the element's own text, which holds only the
                // whitespace between the children when <size> elements are used.
                const QString chosen = !bestSized.isEmpty() ? bestSized : fileText.trimmed();
                if (chosen.isEmpty())
                    return std::nullopt;
                // A relative path is taken from the folder of the XML file, not from the working
                // directory.
                const QString path = QDir::isAbsolutePath(chosen)
                                         ? chosen
                                         : QFileInfo(xmlPath).absoluteDir().filePath(chosen);
                // Another XML file is refused rather than followed, so files that name each other
                // cannot cause a loop.
                if (QFileInfo(path).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
                    return std::nullopt;
                return QDir::cleanPath(path);
            }
            if (depth == staticDepth)
                staticDepth = -1;
            --depth;
        }
    }
    return std::nullopt;
}

// Works in two passes: first the settings of each containment are gathered, as they are spread
// over several groups of the file, then the containments are tried in file order for the wanted
// screen.
std::optional<QString> XdgDesktopBackgroundLocator::plasmaPicture(const QString &appletsrcPath, int screenIndex)
{
    // Only a regular file of sane size: a pipe in its place never blocks.
    const SafeDataFile::ReadResult read = SafeDataFile::read(appletsrcPath, 16 * 1024 * 1024);
    if (!read.isRead())
        return std::nullopt;
    QByteArray text = read.bytes;
    QBuffer file(&text);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    // [Containments][N] lastScreen / wallpaperplugin, and
    // [Containments][N][Wallpaper][org.kde.image][General] Image.
    struct Containment {
        int lastScreen = -1;
        QString wallpaperPlugin;
        QString image;
    };
    QHash<QString, Containment> containments;
    QStringList order;
    // The first capture is the containment's ID and the second is the rest of the group name.
    // [Containments][7] gives "7" and an empty rest;
    // [Containments][7][Wallpaper][org.kde.image][General] gives "7" and everything after it.
    static const QRegularExpression groupPattern(QStringLiteral("^\\[Containments\\]\\[([^\\]]+)\\](.*)$"));
    QString currentId;
    QString currentRest;
    bool inContainments = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const QRegularExpressionMatch match = groupPattern.match(line);
            inContainments = match.hasMatch();
            if (inContainments) {
                currentId = match.captured(1);
                currentRest = match.captured(2);
                // A containment is listed once, at its first group, because QHash keeps no order
                // of its own.
                if (!containments.contains(currentId))
                    order << currentId;
                containments[currentId];
            }
            continue;
        }
        if (!inContainments)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        Containment &c = containments[currentId];
        if (currentRest.isEmpty()) {
            if (key == QLatin1String("lastScreen"))
                c.lastScreen = value.toInt();
            else if (key == QLatin1String("wallpaperplugin"))
                c.wallpaperPlugin = value;
        } else if (currentRest == QLatin1String("[Wallpaper][org.kde.image][General]")
                   && key == QLatin1String("Image")) {
            c.image = value;
        }
    }
    auto pictureOf = [](const Containment &c) -> std::optional<QString> {
        // An Image value may be left over from a time when another wallpaper plugin was chosen, so
        // it counts only while the image plugin is the active one.
        if (c.wallpaperPlugin != QLatin1String("org.kde.image") || c.image.isEmpty())
            return std::nullopt;
        std::optional<QString> path = c.image.startsWith(QLatin1Char('/'))
                                          ? std::optional<QString>(QDir::cleanPath(c.image))
                                          : (QUrl(c.image).isLocalFile()
                                                 ? std::optional<QString>(QDir::cleanPath(QUrl(c.image).toLocalFile()))
                                                 : std::nullopt);
        if (path && QFileInfo(*path).isDir())
            return largestPackagePicture(*path);
        return path;
    };
    for (const QString &id : order) {
        const Containment &c = containments[id];
        // Several containments can name the same screen. One without a usable picture is passed
        // over and the search goes on.
        if (c.lastScreen == screenIndex)
            if (std::optional<QString> picture = pictureOf(c))
                return picture;
    }
    return std::nullopt;
}

// Picks the image with the most pixels from a wallpaper package. The size is taken from names such
// as 1920x1080.jpg (area 2073600) and only otherwise from the image itself. Returns nothing when
// the folder has no image files.
std::optional<QString> XdgDesktopBackgroundLocator::largestPackagePicture(const QString &packagePath)
{
    const QDir images(QDir(packagePath).filePath(QStringLiteral("contents/images")));
    static const QRegularExpression sizePattern(QStringLiteral("^(\\d+)x(\\d+)\\."));
    std::optional<QString> best;
    qint64 bestArea = -1;
    for (const QFileInfo &info : images.entryInfoList(QDir::Files, QDir::Name)) {
        if (!isImageName(info.fileName()))
            continue;
        qint64 area = 0;
        const QRegularExpressionMatch match = sizePattern.match(info.fileName());
        if (match.hasMatch()) {
            area = match.captured(1).toLongLong() * match.captured(2).toLongLong();
        } else {
            // Only a regular file is opened to read its size (never blocking).
            const std::unique_ptr<QFile> file =
                SafeDataFile::openRegular(info.filePath(), SafeDataFile::maximumPictureFileSize);
            const QSize size = file ? QImageReader(file.get()).size() : QSize();
            // An image of unknown size gets area 0, so it loses to any with a known size but is
            // still chosen when there is nothing better.
            area = size.isValid() ? qint64(size.width()) * size.height() : 0;
        }
        // The strict comparison keeps the first of equal areas, and as the entries are sorted by
        // name the choice is stable.
        if (area > bestArea) {
            bestArea = area;
            best = info.filePath();
        }
    }
    return best;
}

// Runs the given program to read one property and waits for it, so the caller is blocked
// meanwhile. A program that is missing, slow, crashes or exits with an error gives no picture.
std::optional<QString> XdgDesktopBackgroundLocator::xfcePicture(const DesktopPictureScreen &screen,
                                                                 const QString &program)
{
    auto query = [&](const QString &property) -> std::optional<QString> {
        QProcess process;
        process.setProgram(program);
        process.setArguments({QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), property});
        // With the null device as its input the child reads end of file at once instead of waiting
        // for input.
        process.setStandardInputFile(QProcess::nullDevice());
        ChildProcess::prepare(process);
        process.start();
        if (!process.waitForStarted(xfconfTimeoutMs))
            return std::nullopt;
        if (!process.waitForFinished(xfconfTimeoutMs)) {
            process.kill();
            // Gives the killed child a moment to end before the QProcess is destroyed, which
            // should not happen while its child is still running.
            process.waitForFinished(200);
            return std::nullopt;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        const QString value = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        return value.isEmpty() ? std::nullopt : pictureFromUriOrPath(value);
    };
    const QString monitor = screen.outputName.isEmpty() ? QStringLiteral("0") : screen.outputName;
    // For output HDMI-1 and workspace -1 this asks for
    // /backdrop/screen0/monitorHDMI-1/workspace0/last-image, as a negative workspace is raised to
    // 0.
    return query(QStringLiteral("/backdrop/screen0/monitor%1/workspace%2/last-image")
                     .arg(monitor)
                     .arg(std::max(screen.workspace, 0)));
}
