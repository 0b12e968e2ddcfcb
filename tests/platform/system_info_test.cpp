/*
 * Checks how os-release text becomes the name and version of the system shown to the user. One
 * parser turns the text into a hash of fields, and a second function builds the short text from
 * such a hash; the first two tests feed each of them separately. The last test asks the running
 * system and can only expect texts that aren't empty.
 */
#include <gtest/gtest.h>

#include "platform/SystemInfo.h"

TEST(SystemInfoTest, OsReleaseValuesAreUnquoted)
{
    const QHash<QString, QString> fields = SystemInfo::parseOsRelease(QStringLiteral(
        "# comment\n"
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "NAME='Debian GNU/Linux'\n"
        "VERSION_ID=\"12\"\n"
        "ID=debian\n"
        "\n"
        "not a line\n"
        "1BAD=x\n"
        "HOME_URL=\"https://www.debian.org/\"\n"
        "ESCAPED=\"say \\\"hi\\\"\"\n"));
    EXPECT_EQ(fields.value(QStringLiteral("PRETTY_NAME")), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(fields.value(QStringLiteral("NAME")), QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(fields.value(QStringLiteral("VERSION_ID")), QStringLiteral("12"));
    EXPECT_EQ(fields.value(QStringLiteral("ID")), QStringLiteral("debian"));
    // In the parsed text each inner quote has a backslash before it; both backslashes go along
    // with the outer quotes.
    EXPECT_EQ(fields.value(QStringLiteral("ESCAPED")), QStringLiteral("say \"hi\""));
    EXPECT_FALSE(fields.contains(QStringLiteral("1BAD")));
    // The six are PRETTY_NAME, NAME, VERSION_ID, ID, HOME_URL and ESCAPED. The comment, the blank
    // line, the line without "=" and the key that starts with a digit add nothing.
    EXPECT_EQ(fields.size(), 6);
}

TEST(SystemInfoTest, ShortTextKeepsMajorMinorAndAnyPatch)
{
    // A zero patch is dropped (14.5.0 gives 14.5) while 14.5.2 stays whole, and 22.04 keeps its
    // leading zero. "2.17-r1" is no plain dotted number, so the pretty name is used, as it is when
    // the name is missing.
    const struct {
        const char *name;
        const char *versionId;
        const char *pretty;
        const char *expected;
    } cases[] = {
        {"Debian GNU/Linux", "12", "Debian GNU/Linux 12 (bookworm)", "Debian GNU/Linux 12"},
        {"Fedora Linux", "14.5.0", "", "Fedora Linux 14.5"},
        {"Fedora Linux", "14.5.2", "", "Fedora Linux 14.5.2"},
        {"Fedora Linux", "15.0.0", "", "Fedora Linux 15.0"},
        {"Ubuntu", "22.04", "Ubuntu 22.04.4 LTS", "Ubuntu 22.04"},
        {"Arch Linux", "", "Arch Linux", "Arch Linux"},
        {"openSUSE Tumbleweed", "20261201.1", "openSUSE Tumbleweed", "openSUSE Tumbleweed 20261201.1"},
        {"Gentoo", "2.17-r1", "Gentoo Linux", "Gentoo Linux"},
        {"", "12", "Something 12", "Something 12"},
        {"Bare", "", "", "Bare"},
    };
    for (const auto &c : cases) {
        QHash<QString, QString> fields;
        // An empty column leaves its key out of the hash, so these rows test absent fields, not
        // empty values.
        if (*c.name)
            fields.insert(QStringLiteral("NAME"), QString::fromUtf8(c.name));
        if (*c.versionId)
            fields.insert(QStringLiteral("VERSION_ID"), QString::fromUtf8(c.versionId));
        if (*c.pretty)
            fields.insert(QStringLiteral("PRETTY_NAME"), QString::fromUtf8(c.pretty));
        EXPECT_EQ(SystemInfo::shortVersionText(fields), QString::fromUtf8(c.expected)) << c.versionId;
    }
}

TEST(SystemInfoTest, RunningSystemHasTextsAndAnArchitecture)
{
    EXPECT_FALSE(SystemInfo::shortOperatingSystemVersionText().isEmpty());
    EXPECT_FALSE(SystemInfo::operatingSystemVersionText().isEmpty());
    EXPECT_FALSE(SystemInfo::architectureText().isEmpty());
}
