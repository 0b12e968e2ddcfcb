/*
 * Holds the table of third-party components with their licences, matches shared-object names to
 * entries in it, and finds the folder with the licence texts. The table is built on first use and
 * then shared by all callers, so lookups can return pointers into it. The folder search is
 * independent of the table and looks at the file system again on each call.
 */
#include "settingswindow/about/LicenseNotices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSslSocket>

#include "settingswindow/ComponentVersions.h"

namespace {

// A version fixed at configure time wins. Otherwise it comes from the library Qt has loaded at run
// time, and a text of fewer than two words, such as an empty one when there is no TLS library,
// gives an empty version.
QString openSslVersion()
{
    const QString configured = QStringLiteral(TARROWIN_NOTICE_OPENSSL_VERSION);
    if (!configured.isEmpty())
        return configured;
    // "OpenSSL 3.0.19 27 Jan 2026" → "3.0.19".
    const QStringList words = QSslSocket::sslLibraryVersionString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.size() >= 2 ? words[1] : QString();
}

QList<ComponentNotice> buildNotices()
{
    // The values follow the field order of `ComponentNotice`: name, version, licence, usage,
    // library prefixes, licence files. An entry with an empty prefix list is still listed but
    // can't be found by `noticeForLibrary()`.
    const auto s = [](const char *text) { return QString::fromUtf8(text); };
    return {
        {s("Qt"), s(TARROWIN_NOTICE_QT_VERSION), s("LGPL-3.0-only"),
         s("窗口与界面、图形、D-Bus、网络、SVG 图标与 PDF 预览，动态链接，可替换为你自己构建的 Qt"),
         {s("libQt6")}, {s("Qt6.txt"), s("LGPL-3.0.txt"), s("GPL-3.0.txt")}},
        {s("ICU"), s(TARROWIN_NOTICE_ICU_VERSION), s("Unicode-3.0"),
         s("农历日期、拼音排序、ICU 正则表达式与文本规范化"), {s("libicu")}, {s("ICU.txt")}},
        {s("libical"), s(TARROWIN_NOTICE_LIBICAL_VERSION), s("LGPL-2.1-only 或 MPL-2.0"),
         s("读写提醒事项文件夹中的 iCalendar 任务"), {s("libical"), s("libicalss"), s("libicalvcal")},
         {s("libical.txt"), s("LGPL-2.1.txt"), s("MPL-2.0.txt")}},
        {s("libpulse"), s(TARROWIN_NOTICE_PULSE_VERSION), s("LGPL-2.1-or-later"),
         s("读取默认输出设备的静音状态"), {s("libpulse")}, {s("libpulse.txt"), s("LGPL-2.1.txt")}},
        {s("libxcb"), s(TARROWIN_NOTICE_XCB_VERSION), s("X11"),
         s("X11 窗口层级、指针跟随、全局快捷键与模拟粘贴"), {s("libxcb")}, {s("libxcb.txt")}},
        {s("xkbcommon"), s(TARROWIN_NOTICE_XKBCOMMON_VERSION), s("MIT"),
         s("按键位置与键盘布局"), {s("libxkbcommon")}, {s("xkbcommon.txt")}},
        {s("libplist"), s(TARROWIN_NOTICE_PLIST_VERSION), s("LGPL-2.1-or-later"),
         s("应用启动记录的属性列表"), {s("libplist")}, {s("libplist.txt"), s("LGPL-2.1.txt")}},
        {s("GLib"), s(TARROWIN_NOTICE_GLIB_VERSION), s("LGPL-2.1-or-later"),
         s("Qt 的事件循环与桌面集成所用"), {s("libglib-2.0"), s("libgio-2.0"), s("libgobject-2.0")},
         {s("GLib.txt"), s("LGPL-2.1.txt")}},
        {s("zlib"), s(TARROWIN_NOTICE_ZLIB_VERSION), s("Zlib"), s("压缩文件的校验与读写"), {s("libz")},
         {s("zlib.txt")}},
        {s("libpng"), s(TARROWIN_NOTICE_PNG_VERSION), s("libpng-2.0"), s("以缩略图大小逐行读取大的 PNG 图片"),
         {s("libpng16")}, {s("libpng.txt")}},
        {s("libglvnd"), QString(), s("MIT"), s("Qt 图形界面所需的 OpenGL 分发层"),
         {s("libGL"), s("libOpenGL"), s("libEGL"), s("libGLX")}, {s("libglvnd.txt")}},
        {s("SQLite（Qt SQL 插件）"), s(TARROWIN_NOTICE_SQLITE_VERSION), s("blessing（公有领域）"),
         s("歌词缓存数据库"), {s("libsqlite3"), s("libQt6Sql")}, {s("SQLite.txt")}},
        {s("Qt 图像格式插件"), s(TARROWIN_NOTICE_QT_VERSION), s("LGPL-3.0-only"),
         s("读取 WebP、TIFF 等格式的封面与图片"), {}, {s("Qt6-image-formats.txt"), s("LGPL-3.0.txt")}},
        {s("OpenSSL"), openSslVersion(), s("Apache-2.0"), s("由 Qt 网络模块加载，用于 HTTPS 连接"),
         {s("libssl"), s("libcrypto")}, {s("OpenSSL.txt"), s("Apache-2.0.txt")}},
        {s("bootstrap-icons"), QString(), s("MIT"), s("界面中的符号图标，从系统读取"), {},
         {s("bootstrap-icons.txt")}},
        {s("Noto Sans CJK"), QString(), s("OFL-1.1"), s("中文界面字体，从系统读取，不随应用分发"), {},
         {s("Noto-Sans-CJK.txt")}},
    };
}

} // namespace

// The list is built once, on the first call, and never changes, so references and pointers into it
// stay valid while the program runs. The OpenSSL version is fixed at that moment too.
const QList<ComponentNotice> &LicenseNotices::all()
{
    static const QList<ComponentNotice> notices = buildNotices();
    return notices;
}

// The first matching entry in table order wins. The pointer belongs to the list from `all()`, so
// callers must not delete it.
const ComponentNotice *LicenseNotices::noticeForLibrary(const QString &soname)
{
    for (const ComponentNotice &notice : all()) {
        for (const QString &prefix : notice.libraryPrefixes) {
            if (!soname.startsWith(prefix))
                continue;
            // "libQt6" matches "libQt6Core.so.6"; "libz" must not match "libzstd".
            const QString rest = soname.mid(prefix.size());
            // The four named prefixes cover whole families, so "libicuuc.so" matches "libicu"
            // whatever follows. Other prefixes must end at ".so" or "-": "libpulse-simple.so.0"
            // matches "libpulse", but "libicalss.so.3" does not match "libical", which is why that
            // entry lists "libicalss" as well.
            if (prefix == QLatin1String("libQt6") || prefix == QLatin1String("libicu")
                || prefix == QLatin1String("libxcb") || prefix == QLatin1String("libxkbcommon")
                || rest.startsWith(QLatin1String(".so")) || rest.startsWith(QLatin1Char('-')))
                return &notice;
        }
    }
    return nullptr;
}

LicenseTexts LicenseNotices::licenseTextsFor(const QString &applicationDirectory)
{
    const QString build = QStringLiteral(TARROWIN_BUILD_DIR_FOR_NOTICES);
    const QString builtCopies = QStringLiteral(TARROWIN_BUILD_LICENSES_DIR);
    const QString installed = QStringLiteral(TARROWIN_LICENSES_DIR);
    // The slash keeps siblings out: with a build folder "/w/build", "/w/build/bin" is inside but
    // "/w/build-old" is not. An empty build path has to be ruled out first, because the prefix
    // would then be "/" and fit every absolute path.
    const bool runsFromBuild = !build.isEmpty()
                               && (applicationDirectory == build
                                   || applicationDirectory.startsWith(build + QLatin1Char('/')));
    if (runsFromBuild && QFileInfo(builtCopies).isDir())
        return {builtCopies, LicenseTextsPlace::buildFolder};
    if (QFileInfo(installed).isDir())
        return {installed, LicenseTextsPlace::installed};
    // Reached by a program outside the build folder when nothing is installed, or when the
    // installed folder is gone; the build's copies still serve if they exist.
    if (QFileInfo(builtCopies).isDir())
        return {builtCopies, LicenseTextsPlace::buildFolder};
    // The last resort is returned without checking that it exists.
    return {QStringLiteral("/usr/share/doc"), LicenseTextsPlace::systemDocs};
}

// Needs a running `QCoreApplication`, which supplies the directory.
LicenseTexts LicenseNotices::licenseTexts()
{
    return licenseTextsFor(QCoreApplication::applicationDirPath());
}

QString LicenseNotices::licensesDirectory()
{
    return licenseTexts().directory;
}
