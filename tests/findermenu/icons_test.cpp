/*
 * Checks how the icon factory chooses badge colours and font sizes, draws badges and glyphs, and
 * installs them as PNG files. The drawing tests read single pixels of 32-pixel images. The install
 * test is one sequence on a temporary folder: a first install, repeats that must write nothing, a
 * damaged file, refused writes and the recovery after them. Its steps cannot be reordered, since
 * each counts on the files and preferences left by the one before.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

#include "findermenu/FinderMenuIconFactory.h"
#include "findermenu/model/FinderMenuIconNames.h"
#include "support/RefusedWrites.h"
#include "support/TestSupport.h"

namespace {

FinderFileTypeDescriptor custom(const QString &extension) { return FinderFileTypeDescriptor(FinderCustomFileTemplate{extension, true}); }
FinderFileTypeDescriptor iconsBuiltIn(FinderNewFileTemplate t) { return FinderFileTypeDescriptor(t); }

// The bytes this thread has read from files so far (the kernel's count).
qint64 bytesReadByThisThread()
{
    // The thread's own entry leaves out what other threads read. The count covers all read calls,
    // even those served from the page cache, so a file read again shows up. Reading this entry
    // adds its own few bytes to the next count. Gives -1 when the count is not available.
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

TEST(FinderMenuIconFactory, CustomBadgePalette)
{
    // Fixed indexes pin the whole way from extension to palette entry, so a change to the hash or
    // to how it is reduced fails here.
    const struct {
        QString extension;
        int index;
    } cases[] = {
        {"psd", 3},            // 112 × 961 + 115 × 31 + 100 = 111297
        {"yaml", 3},
        {"numbers", 2},
        {"abcdefghijklmn", 1}, // wraps to a negative hash: its magnitude counts
        {"qwertyuiopasdfgh", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FinderMenuIconFactory::badgePaletteIndex(c.extension), c.index) << c.extension.toStdString();
    // The indexes alone would not notice a reordered palette; psd has index 3, and this fixes the
    // colour that goes with it.
    EXPECT_EQ(FinderMenuIconFactory::badgeColor(custom("psd")), QColor::fromRgbF(0.90f, 0.46f, 0.18f));
    EXPECT_EQ(FinderMenuIconFactory::badgeColor(iconsBuiltIn(FinderNewFileTemplate::word)), QColor::fromRgbF(0.16f, 0.44f, 0.90f));
}

TEST(FinderMenuIconFactory, BadgeFontSizes)
{
    // Texts of four letters get the smaller size so that they fit the badge. The long ones are
    // spelt out, so a new template with a longer text has to be added here.
    for (const FinderNewFileTemplate t : FinderNewFileTemplates::allCases()) {
        const QString text = FinderNewFileTemplates::badgeText(t);
        const bool long_ = text == "JSON" || text == "HTML" || text == "FILE";
        EXPECT_EQ(FinderMenuIconFactory::badgeFontSize(text), long_ ? 4.4 : 5.2) << text.toStdString();
    }
    EXPECT_EQ(FinderMenuIconFactory::badgeFontSize(custom("yaml").badgeText()), 4.4);
    EXPECT_EQ(FinderMenuIconFactory::badgeFontSize(custom("psd").badgeText()), 5.2);
}

TEST(FinderMenuIconFactory, DrawsBadgesWithTheOriginAtTheBottom)
{
    const QImage image = FinderMenuIconFactory::icon(iconsBuiltIn(FinderNewFileTemplate::word), 32);
    ASSERT_EQ(image.size(), QSize(32, 32));
    // The badge spans y 1.2 … 14.8 points from the bottom: the bottom row
    // (y < 1.2) stays clear, the badge's edge inside is filled.
    EXPECT_EQ(qAlpha(image.pixel(16, 31)), 0);
    // At two pixels per point, row 26 lies about 2.75 points above the bottom, inside the badge.
    EXPECT_EQ(image.pixelColor(6, 26).rgb(), QColor::fromRgbF(0.16f, 0.44f, 0.90f).rgb());
    // The new-file glyph's green dot sits at the bottom right.
    const QImage newFile = FinderMenuIconFactory::newFileIcon(32);
    // The badge lies equally far from both edges (16 − 14.8 = 1.2), so of these pixels it is the
    // dot that would move if the drawing were upside down.
    EXPECT_GT(newFile.pixelColor(26, 26).green(), 150);
    // Low red tells the green dot from a white or grey pixel, which would pass the check on green
    // alone.
    EXPECT_LT(newFile.pixelColor(26, 26).red(), 100);
}

TEST(FinderMenuIconFactory, InstallsIconsRewritingOnlyChangedFiles)
{
    QTemporaryDir dir;
    FinderMenuPreferences preferences;
    preferences.customTemplates = {{"psd", true}};
    // Two sizes of three glyphs, twelve built-in templates and one custom template: 32 files.
    const int expected = 2 * (3 + 12 + 1);
    EXPECT_EQ(FinderMenuIconFactory::installIcons(preferences, dir.path()), expected);
    const QString word = dir.path() + "/16x16/apps/" + FinderMenuIconNames::forDescriptor(iconsBuiltIn(FinderNewFileTemplate::word)) + ".png";
    ASSERT_TRUE(QFileInfo::exists(word));
    EXPECT_EQ(QImage(word).size(), QSize(16, 16));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/32x32/apps/com.personal.Tarrowin.newfile.custom-psd.png"));

    // The result counts files written, not files present, so an unchanged folder gives 0.
    EXPECT_EQ(FinderMenuIconFactory::installIcons(preferences, dir.path()), 0);
    // Known files are compared in memory, not read again: icons written
    // here, and icons found whole (a copy of them) after their first check.
    QTemporaryDir found;
    // Copying puts whole icons in a folder the factory has not written to. The subfolders are made
    // first because QFile::copy does not create them.
    for (const char *size : {"16x16", "32x32"}) {
        QDir(found.path()).mkpath(QString("%1/apps").arg(size));
        const QString from = dir.path() + "/" + size + "/apps";
        for (const QString &name : QDir(from).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(from + "/" + name, found.path() + "/" + size + "/apps/" + name));
    }
    // This first pass over the copies may read them; only the passes after it are measured.
    EXPECT_EQ(FinderMenuIconFactory::installIcons(preferences, found.path()), 0);
    qint64 iconBytes = 0;
    for (const QFileInfo &file : QDir(dir.path() + "/16x16/apps").entryInfoList(QDir::Files))
        iconBytes += file.size();
    // The limit is a quarter of the 16-pixel icons alone, so reading all the icons back would go
    // well over it, while the small reads of the counter itself fit.
    for (const QString &folder : {dir.path(), found.path()}) {
        const qint64 before = bytesReadByThisThread();
        ASSERT_GE(before, 0);
        EXPECT_EQ(FinderMenuIconFactory::installIcons(preferences, folder), 0);
        EXPECT_LT(bytesReadByThisThread() - before, iconBytes / 4) << folder.toStdString();
    }
    // Keeping contents in memory must not hide a change made on disk: the one damaged file is
    // rewritten and no other.
    TestSupport::writeFile(word, "damaged");
    EXPECT_EQ(FinderMenuIconFactory::installIcons(preferences, dir.path()), 1);
    EXPECT_EQ(QImage(word).size(), QSize(16, 16));

    // A disk that refuses writes: the icons there stay whole, the failure
    // is counted.
    const QByteArray wordBytes = TestSupport::readFile(word);
    preferences.customTemplates.append({"sketch", true});
    int failed = 0;
    {
        // The block ends the guard's life before the later installs, which need to write again.
        RefusedWrites refused(16);
        if (!refused.active())
            GTEST_SKIP() << "the file-size limit cannot be set here";
        EXPECT_EQ(FinderMenuIconFactory::installIcons(preferences, dir.path(), &failed), 0);
    }
    // The new template needs one file in each size, and both were refused.
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(TestSupport::readFile(word), wordBytes);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/32x32/apps/com.personal.Tarrowin.newfile.custom-sketch.png"));
    // Hidden files are listed too, since a leftover temporary file whose name starts with a dot
    // would otherwise be missed.
    EXPECT_EQ(QDir(dir.path() + "/32x32/apps").entryList(QDir::Hidden | QDir::Files).filter(".tmp-"), QStringList());
    // The refused icons must not be remembered as installed, so the retry writes both. The failure
    // count is set anew on each call: it was 2 and is now 0.
    EXPECT_EQ(FinderMenuIconFactory::installIcons(preferences, dir.path(), &failed), 2);
    EXPECT_EQ(failed, 0);

    // For review by eye.
    const QString out = TestSupport::outputDirectory("findermenu-icons");
    for (const FinderFileTypeDescriptor &d : preferences.allDescriptorsInOrder()) {
        const QImage image = FinderMenuIconFactory::icon(d, 32);
        image.save(out + "/" + FinderMenuIconNames::forDescriptor(d) + ".png");
        // The badge's text is drawn, whole, inside the badge (x 4 … 28):
        // its white pixels keep clear of the badge's sides.
        int left = 32, right = -1, white = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor c = image.pixelColor(x, y);
                // All three channels must be high, which picks out the white text and leaves out
                // the coloured badge and most blended edges.
                if (c.alpha() > 200 && c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                    ++white;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        const std::string name = FinderMenuIconNames::forDescriptor(d).toStdString();
        // Without white pixels, left stays 32 and right stays -1, and both side checks would pass,
        // so this one has to show that text was drawn.
        EXPECT_GT(white, 6) << name;
        // The badge fills columns 4 to 27, so these bounds leave at least one clear column on each
        // side.
        EXPECT_GE(left, 5) << name;
        EXPECT_LE(right, 26) << name;
    }
    FinderMenuIconFactory::newFileIcon(32).save(out + "/newfile.png");
    FinderMenuIconFactory::terminalIcon(32).save(out + "/terminal.png");
    FinderMenuIconFactory::copyPathIcon(32).save(out + "/copypath.png");
}
