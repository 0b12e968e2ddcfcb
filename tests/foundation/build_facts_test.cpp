/*
 * Checks how raw build strings turn into displayed values, and that the facts compiled into this
 * build are filled in.
 */
#include <gtest/gtest.h>

#include "foundation/BuildFacts.h"

TEST(BuildFactsTest, BlankValuesShowTheirDefaults)
{
    // Surrounding spaces are trimmed before the blank check, so three spaces count as blank. The
    // two defaults differ: 1.0 for the version, 1 for the build.
    const struct {
        const char *raw;
        const char *version;
        const char *build;
    } cases[] = {
        {"", "1.0", "1"},
        {"   ", "1.0", "1"},
        {"0.1.0", "0.1.0", "0.1.0"},
        {" 412 ", "412", "412"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BuildFacts::versionOrDefault(QString::fromLatin1(c.raw)), QLatin1String(c.version)) << c.raw;
        EXPECT_EQ(BuildFacts::buildNumberOrDefault(QString::fromLatin1(c.raw)), QLatin1String(c.build)) << c.raw;
    }
}

TEST(BuildFactsTest, ThisBuildHasAVersionABuildAndASupportAddress)
{
    EXPECT_FALSE(BuildFacts::version().isEmpty());
    EXPECT_FALSE(BuildFacts::buildNumber().isEmpty());
    EXPECT_TRUE(BuildFacts::supportEmail().contains(QLatin1Char('@')));
}
