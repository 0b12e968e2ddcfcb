// The manual place: Open-Meteo's place search against a local server and
// the settings row that stores the chosen place.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include "support/TestSupport.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/AppButton.h"
#include "kit/settings/KitTextLabel.h"
#include "status/WeatherManualPlaceRow.h"
#include "status/WeatherPlaceSearch.h"
#include "support/HttpFixtureServer.h"

namespace {

// Drives the sockets in real time and the virtual scheduler's due work until the condition holds.
// False after the time bound lets ASSERT_TRUE end the test instead of hanging.
template <typename Predicate>
bool settleManual(VirtualScheduler &clock, Predicate done)
{
    QDeadlineTimer deadline(TestSupport::eventBoundMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        clock.runPending();
    }
    return true;
}

// Two usable places and two to be dropped: the third has an empty name and the fourth a latitude
// that is a string. The second lacks admin1, so its region is the country alone.
const QByteArray kHangzhou = R"({"results":[
    {"id":1,"name":"杭州","latitude":30.29365,"longitude":120.16142,"country":"中国","admin1":"浙江省"},
    {"id":2,"name":"Hangzhou Bay","latitude":30.4,"longitude":121.0,"country":"中国"},
    {"id":3,"name":"","latitude":1,"longitude":2},
    {"id":4,"name":"Nowhere","latitude":"x","longitude":2}],"generationtime_ms":0.5})";

} // namespace

// Unlike the forecast decoder, the parser skips a bad entry and keeps the rest.
TEST(WeatherPlaceSearchTest, ParsesTheServicesReply)
{
    const auto places = WeatherPlaceSearch::parse(kHangzhou);
    ASSERT_TRUE(places);
    ASSERT_EQ(places->size(), 2u) << "entries without a name or coordinate are left out";
    EXPECT_EQ(places->at(0), (WeatherPlaceCandidate{QStringLiteral("杭州"), QStringLiteral("浙江省 · 中国"), 30.29365,
                                                     120.16142}));
    EXPECT_EQ(places->at(1).region, QStringLiteral("中国"));
    // A reply without results is a successful search with an empty list. No value at all means
    // that the reply could not be read, and the row shows different texts for the two.
    EXPECT_TRUE(WeatherPlaceSearch::parse(R"({"generationtime_ms":0.3})")->empty()) << "nothing found";
    EXPECT_FALSE(WeatherPlaceSearch::parse("<html>"));
    EXPECT_FALSE(WeatherPlaceSearch::parse(R"({"results":{}})"));

    // The spaces around the name are trimmed. Its &, = and # must be escaped, or the name would
    // end at A and the rest would become another parameter and a fragment.
    const QUrl url = WeatherPlaceSearch::requestUrl(QUrl(QStringLiteral("http://127.0.0.1:1/")), QStringLiteral(" A&B=c#d "));
    EXPECT_EQ(url.path(), QStringLiteral("/v1/search"));
    EXPECT_EQ(url.query(QUrl::FullyEncoded), QStringLiteral("name=A%26B%3Dc%23d&count=8&language=zh&format=json"));
}

TEST(WeatherManualPlaceRowTest, SearchingChoosingAndClearing)
{
    VirtualScheduler clock;
    QTemporaryDir folder;
    // Settings go into a temporary folder, so the test starts without a stored place and leaves
    // the user's own untouched.
    UserDefaults defaults(folder.filePath(QStringLiteral("d.json")));
    HttpFixtureServer server;
    ASSERT_TRUE(server.listen());
    // The handler reads body and status at each request, so later rounds change the reply by
    // assignment.
    QByteArray body = kHangzhou;
    int status = 200;
    server.setHandler([&](const HttpFixtureServer::Request &) { return HttpFixtureServer::Reply{body, status}; });
    WeatherPlaceSearch search(server.baseUrl());
    WeatherManualPlaceRow row(defaults, search, false);
    EXPECT_EQ(row.title(), QStringLiteral("手动位置"));
    EXPECT_FALSE(row.clearButton()->isEnabled());
    EXPECT_EQ(row.subtitleLabel()->text(), WeatherManualPlaceRow::subtitleFor(std::nullopt));

    row.field()->setText(QStringLiteral("杭州"));
    row.searchNow();
    ASSERT_TRUE(settleManual(clock, [&] { return row.results().size() == 2; }));
    EXPECT_EQ(server.requests().front().queryValue(QStringLiteral("name")), QStringLiteral("杭州"));
    // The index refers to the current results, so the wait above has to come first. Choosing
    // stores the place, enables the clear button and updates the subtitle.
    row.choose(0);
    const auto stored = WeatherLocation::manualPlace(defaults);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, QStringLiteral("杭州"));
    EXPECT_DOUBLE_EQ(stored->latitude, 30.29365);
    EXPECT_TRUE(row.clearButton()->isEnabled());
    EXPECT_EQ(row.subtitleLabel()->text(), QStringLiteral("系统无法定位时使用：杭州"));

    // Nothing found, and a failure, each say so and keep the stored place.
    const struct {
        QByteArray body;
        int status;
        const char *text;
    } cases[] = {{R"({"generationtime_ms":1})", 200, "未找到该地点"}, {kHangzhou, 500, "搜索失败，请检查网络连接"}};
    for (const auto &c : cases) {
        body = c.body;
        status = c.status;
        row.field()->setText(QStringLiteral("某地"));
        row.searchNow();
        // The status text begins with 正在 while a search is under way. Waiting for both signs
        // ensures that the row has shown the outcome, not merely that the request has ended.
        ASSERT_TRUE(settleManual(clock, [&] { return !search.isSearching() && !row.statusText().startsWith(QStringLiteral("正在")); }));
        EXPECT_EQ(row.statusText(), QString::fromUtf8(c.text));
        // The two earlier hits must not stay on offer under a message saying that nothing was
        // found.
        EXPECT_TRUE(row.results().empty());
        EXPECT_TRUE(WeatherLocation::manualPlace(defaults));
    }

    row.clear();
    EXPECT_FALSE(WeatherLocation::manualPlace(defaults));
    EXPECT_FALSE(row.clearButton()->isEnabled());
}
