/*
 * Runs a table of queries through the settings search and compares the ids found, order included,
 * then checks the size of the whole index.
 */
#include <gtest/gtest.h>

#include "settingswindow/SettingsSearch.h"

namespace {

QStringList ids(const QString &query)
{
    QStringList out;
    for (const SettingsSearchEntry &e : SettingsSearch::filtered(query))
        out << e.id;
    return out;
}

TEST(SettingsSearchTest, Queries)
{
    struct Case {
        const char *query;
        QStringList expected;
    };
    // Letter case and outer spaces make no difference, blank text finds nothing, and word order
    // counts: "apple music" finds an entry, "music apple" none.
    const Case cases[] = {
        {"FINDER", {"finderMenu"}},
        {" finder ", {"finderMenu"}},
        {"nautilus", {"finderMenu"}},
        {"首页", {"home-preview", "home-side-icons", "home-widgets"}},
        {"app", {"music", "quickApps"}},
        {"图片", {"home-widgets", "clipboard"}},
        {"天气", {"home-side-icons", "notifications"}},
        {"general", {}},
        {"   ", {}},
        {"", {}},
        {"apple music", {"music"}},
        {"music apple", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(QString::fromUtf8(c.query)), c.expected) << c.query;
    ASSERT_EQ(SettingsSearch::entries().size(), 12);
}

} // namespace
