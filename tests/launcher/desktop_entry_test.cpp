/*
 * Pins down how desktop entry files are read, listed and turned into commands. The parser tests
 * feed text straight in and follow an Exec value through its stages: unescape the string, split it
 * into arguments, then expand the field codes. The index tests decide which parsed entries are
 * shown and scan a real folder holding awkward files. The opener test takes a parsed entry on to a
 * terminal command line and an activation path.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/DesktopEntry.h"
#include "platform/DesktopEntryIndex.h"
#include "platform/linux/XdgApplicationOpener.h"
#include "support/TestSupport.h"

#include <sys/stat.h>

TEST(DesktopEntryFile, ParsesTheEntryGroupOnly)
{
    const auto entry = DesktopEntryFile::parse(
        "# comment\n[Desktop Entry]\nType=Application\nName=Files\nName[zh_CN]=文件\nName[de]=Dateien\n"
        "Exec=nautilus --new-window %U\nIcon = org.gnome.Nautilus\nNoDisplay=false\nTerminal=true\n"
        "OnlyShowIn=GNOME;Unity;\nComment=a\\sb\n[Desktop Action new]\nName=Other\nExec=other\n");
    // An empty result means the text holds no usable entry, so it is checked before the fields are
    // read.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    // The plain Name wins over both the bracketed translations and the Name=Other in the later
    // action group, which is not part of the entry.
    EXPECT_EQ(entry->name, "Files");
    EXPECT_EQ(entry->exec, "nautilus --new-window %U");
    // The file has spaces around this equals sign; they belong to neither the key nor the value.
    EXPECT_EQ(entry->icon, "org.gnome.Nautilus");
    EXPECT_TRUE(entry->terminal);
    // The closing semicolon ends the last item and does not add an empty one.
    EXPECT_EQ(entry->onlyShowIn, (QStringList{"GNOME", "Unity"}));
    EXPECT_EQ(entry->localizedName({"zh_CN", "zh"}), QString::fromUtf8("文件"));
    // No French name exists in the entry, so the lookup falls back to the untranslated one.
    EXPECT_EQ(entry->localizedName({"fr_FR", "fr"}), "Files");
    // A key outside the entry group does not count, so text without the group header gives no
    // entry at all.
    EXPECT_FALSE(DesktopEntryFile::parse("Name=x\n"));
}

TEST(DesktopEntryFile, ExecQuotingAndFieldCodes)
{
    struct Case {
        const char *file; // the value as written in the file
        QStringList args;
    };
    // No file is opened here: an argument that is just %f or %F disappears, while --x=%u keeps its
    // fixed part as --x=. In the fourth case the file text "quote\\"d" is unescaped to "quote\"d",
    // and splitting then removes the quotes and the backslash, leaving quote"d. %i stands for two
    // arguments, --icon and the icon name.
    const Case cases[] = {
        {"prog %f", {"prog"}},
        {"prog --x=%u %F", {"prog", "--x="}},
        {"\"/opt/My App/run\" \"a b\"", {"/opt/My App/run", "a b"}},
        {"rec \"quote\\\\\"d\" \"\\\\$HOME;\\\\`x\\\\`\"", {"rec", "quote\"d", "$HOME;`x`"}},
        {"prog 100%%", {"prog", "100%"}},
        {"prog %i %c %k", {"prog", "--icon", "ico", "Name", "/a/b.desktop"}},
    };
    for (const Case &c : cases) {
        // Order matters: the string escapes come off first, because the backslashes that remain
        // are the ones splitExec reads as quoting.
        const QString value = DesktopEntryFile::unescapeString(QString::fromUtf8(c.file));
        const auto split = DesktopEntryFile::splitExec(value);
        ASSERT_TRUE(split) << c.file;
        EXPECT_EQ(DesktopEntryFile::expandFieldCodes(*split, "ico", "Name", "/a/b.desktop"), c.args) << c.file;
    }
    // A quote that is never closed makes the whole line unusable instead of yielding a partial
    // command.
    EXPECT_FALSE(DesktopEntryFile::splitExec("prog \"open"));
}

// A file to open goes where the Exec line asks for it, once.
TEST(DesktopEntryFile, FieldCodesHandAFileOver)
{
    // The same file in both forms: the plain path for %f and the percent-encoded URL for %u and
    // %U.
    const DesktopEntryFile::OpenedFile file{"/a b/n.txt", "file:///a%20b/n.txt"};
    struct Case {
        const char *exec;
        QStringList args;
    };
    // In the third case %u has already taken the file, so the later %F adds nothing. In the last
    // one no code asks for a file, and the path is appended as the final argument.
    const Case cases[] = {
        {"prog %f", {"prog", "/a b/n.txt"}},
        {"prog %U %i", {"prog", "file:///a%20b/n.txt", "--icon", "ico"}},
        {"prog --x=%u %F", {"prog", "--x=file:///a%20b/n.txt"}},
        {"prog --new-window", {"prog", "--new-window", "/a b/n.txt"}},
    };
    for (const Case &c : cases) {
        const auto split = DesktopEntryFile::splitExec(QString::fromUtf8(c.exec));
        ASSERT_TRUE(split) << c.exec;
        EXPECT_EQ(DesktopEntryFile::expandFieldCodes(*split, "ico", "Name", "/a/b.desktop", file), c.args) << c.exec;
    }
}

TEST(DesktopEntryFile, LocaleCandidatesPerLanguageTag)
{
    EXPECT_EQ(DesktopEntryFile::localeCandidates("zh-Hans-CN"), (QStringList{"zh_CN", "zh"}));
    // A script tag without a region still yields one: Hans leads to zh_CN and Hant to zh_TW,
    // followed by the bare language.
    EXPECT_EQ(DesktopEntryFile::localeCandidates("zh-Hans"), (QStringList{"zh_CN", "zh"}));
    EXPECT_EQ(DesktopEntryFile::localeCandidates("zh-Hant"), (QStringList{"zh_TW", "zh"}));
    // The encoding after the dot plays no part in choosing a translation and is dropped.
    EXPECT_EQ(DesktopEntryFile::localeCandidates("zh_HK.UTF-8"), (QStringList{"zh_HK", "zh"}));
    // Candidates run from most to least specific, and the modifier is tried with and without the
    // country.
    EXPECT_EQ(DesktopEntryFile::localeCandidates("de_DE@euro"), (QStringList{"de_DE@euro", "de_DE", "de@euro", "de"}));
    EXPECT_EQ(DesktopEntryFile::localeCandidates("en"), (QStringList{"en"}));
    // The C locale asks for no translation, so lookups go straight to the plain name.
    EXPECT_TRUE(DesktopEntryFile::localeCandidates("C").isEmpty());
}

TEST(DesktopEntryIndex, ListingRules)
{
    QTemporaryDir bin;
    TestSupport::writeFile(bin.filePath("present"), "#!/bin/sh\n");
    // TryExec names a program that must be runnable, so the file gets the execute bit as well as
    // contents.
    QFile::setPermissions(bin.filePath("present"), QFile::ReadOwner | QFile::ExeOwner);
    struct Case {
        QByteArray extra;
        QStringList desktops;
        bool listed;
    };
    // OnlyShowIn needs one match among the current desktops, not all of them: KDE;GNOME against
    // ubuntu and GNOME shares GNOME, so the entry is listed. An empty desktop list goes with the
    // cases that do not depend on the desktop.
    const Case cases[] = {
        {"", {}, true},
        {"NoDisplay=true\n", {}, false},
        {"Hidden=true\n", {}, false},
        {"OnlyShowIn=KDE;\n", {"GNOME"}, false},
        {"OnlyShowIn=KDE;GNOME;\n", {"ubuntu", "GNOME"}, true},
        {"NotShowIn=GNOME;\n", {"GNOME"}, false},
        {"TryExec=" + bin.filePath("present").toUtf8() + "\n", {}, true},
        {"TryExec=" + bin.filePath("absent").toUtf8() + "\n", {}, false},
    };
    for (const Case &c : cases) {
        const auto entry = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=A\nExec=a\n" + c.extra);
        ASSERT_TRUE(entry);
        EXPECT_EQ(DesktopEntryIndex::isListed(*entry, c.desktops), c.listed) << c.extra.constData();
    }
    const auto link = DesktopEntryFile::parse("[Desktop Entry]\nType=Link\nName=A\nURL=x\n");
    // A link entry parses well enough, but only applications are listed.
    EXPECT_FALSE(DesktopEntryIndex::isListed(*link, {}));
}

TEST(DesktopEntryIndex, ScanSkipsWhatCannotBeReadSafely)
{
    QTemporaryDir root;
    const QString apps = root.filePath("applications");
    QDir().mkpath(apps + "/kde4");
    TestSupport::writeFile(apps + "/a.desktop", "[Desktop Entry]\nType=Application\nName=A\nExec=a\n");
    TestSupport::writeFile(apps + "/kde4/foo.desktop", "[Desktop Entry]\nType=Application\nName=Foo\nExec=foo\n");
    TestSupport::writeFile(apps + "/big.desktop", "[Desktop Entry]\nName=Big\n" + QByteArray(300 * 1024, '#'));
    TestSupport::writeFile(apps + "/.hidden.desktop", "[Desktop Entry]\nType=Application\nName=H\nExec=h\n");
    // Opening a FIFO for reading normally blocks until a writer appears, so a scan that simply
    // opened each name would hang here.
    ASSERT_EQ(mkfifo(QFile::encodeName(apps + "/x.desktop").constData(), 0600), 0);
    // This link points at itself and can never be resolved to a file.
    QFile::link(apps + "/loop.desktop", apps + "/loop.desktop");
    QFile::link(apps + "/a.desktop", apps + "/linked.desktop");
    // Following it would lead back to the top folder and round again without end.
    QFile::link(apps, apps + "/kde4/back"); // a folder link is not followed

    QStringList ids;
    for (const DesktopEntry &e : DesktopEntryIndex::scanFolder(apps))
        ids << e.id + "=" + QFileInfo(e.path).fileName();
    // Sorted so that the comparison does not depend on the order in which the folder is read.
    ids.sort();
    // A subfolder becomes a prefix of the id, so kde4/foo.desktop is kde4-foo. A link to a regular
    // file is kept under its own name, not its target's.
    EXPECT_EQ(ids, (QStringList{"a=a.desktop", "kde4-foo=foo.desktop", "linked=linked.desktop"}));
}

TEST(XdgApplicationOpener, CommandAndActivationPath)
{
    auto entry = DesktopEntryFile::parse("[Desktop Entry]\nType=Application\nName=Top\nExec=htop %F\nTerminal=true\n");
    ASSERT_TRUE(entry);
    const auto command = XdgApplicationOpener::command(*entry);
    ASSERT_TRUE(command);
    // Only the tail is compared, as the terminal in front of it is not fixed by this test. The %F
    // has vanished since no file is opened.
    EXPECT_EQ(command->mid(command->size() - 3), (QStringList{"-e", "env", "htop"}));
    // Each terminal gets the program and its arguments in its own form.
    struct Case {
        const char *terminal;
        QStringList command;
        QStringList expected;
    } cases[] = {
        {"/usr/bin/xterm", {"/opt/my app/run"}, {"/usr/bin/xterm", "-e", "env", "/opt/my app/run"}},
        {"/usr/bin/xterm", {"vim", "a b.txt"}, {"/usr/bin/xterm", "-e", "vim", "a b.txt"}},
        {"/usr/bin/gnome-terminal", {"/opt/my app/run"}, {"/usr/bin/gnome-terminal", "--", "/opt/my app/run"}},
        {"/usr/bin/xfce4-terminal", {"top"}, {"/usr/bin/xfce4-terminal", "-x", "top"}},
        {"", {"top"}, {"x-terminal-emulator", "-e", "env", "top"}},
    };
    // In the -e form a command of one word gets env in front, while vim with an argument goes
    // through unchanged. The -- and -x forms need no such prefix, and an empty terminal falls back
    // to x-terminal-emulator.
    for (const Case &c : cases)
        EXPECT_EQ(XdgApplicationOpener::terminalCommand(c.terminal, c.command), c.expected) << c.terminal;
    // Dots become slashes, and the hyphen becomes an underscore because D-Bus object paths allow
    // only letters, digits and underscores between slashes.
    EXPECT_EQ(XdgApplicationOpener::activationObjectPath("org.gnome.Text-Editor"), "/org/gnome/Text_Editor");
}
