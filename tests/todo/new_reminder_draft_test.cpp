/*
 * Checks a reminder draft's fields and request by themselves, then its lookup of the current
 * place, then the geocoding client alone. In a lookup the draft asks the location source for a
 * position, hands it to the place-name resolver and shows the name, or a fixed text, as its
 * location. The fixture plays both outside services: a fake GeoClue on the session bus and an HTTP
 * server on this machine. Two times run side by side: replies need real events to be handled,
 * while the timeout and the spacing of requests follow the virtual clock, which moves only when a
 * test advances it.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/PlaceNameResolver.h"
#include "platform/linux/GeoClueLocationSource.h"
#include "platform/linux/NominatimPlaceNameResolver.h"
#include "platform/testing/FakeGeoClue.h"
#include "platform/testing/FakeLocationSource.h"
#include "support/HttpFixtureServer.h"
#include "todo/reminderpanel/NewReminderDraft.h"

namespace {

// Pumps the event loop (D-Bus and HTTP replies travel through it) and runs
// the virtual clock's due work until `done` holds or five seconds of real
// time pass. No clock time passes here.
template <typename Predicate>
bool settle(VirtualScheduler &clock, Predicate done)
{
    // Measured in real time, not on the virtual clock: eventBoundMs is a minute stretched by
    // timeFactor(), so only a hung wait meets it.
    QDeadlineTimer deadline(TestSupport::eventBoundMs);
    // The condition is asked before the deadline, so one that already holds succeeds without an
    // event being handled.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Without WaitForMoreEvents this returns as soon as nothing is pending; the 10 ms only cap
        // a busy turn, and the loop polls.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Comes after the events, so that work a reply has just made due can run in the same turn.
        clock.runPending();
    }
    return true;
}

// A bus name can have one owner, so the process id keeps test programs running side by side apart,
// and the counter keeps the tests within one program apart. In process 4711 the first name ends in
// TestGeoClue4711x1, the second in TestGeoClue4711x2.
QString uniqueService()
{
    static int counter = 0;
    return QStringLiteral("com.personal.Tarrowin.TestGeoClue%1x%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

TEST(NewReminderDraft, StartsEmptyForToday)
{
    // The draft is not handed the clock, yet its due date must equal the clock's time, so the
    // clock has to exist before the draft does.
    VirtualScheduler clock;
    NewReminderDraft draft;
    EXPECT_TRUE(draft.hasDueDate());
    EXPECT_EQ(draft.dueDate(), clock.wallClock());
    EXPECT_FALSE(draft.hasDueTime());
    EXPECT_FALSE(draft.hasAlarm());
    EXPECT_TRUE(draft.title().isEmpty());
    EXPECT_TRUE(draft.notes().isEmpty());
    EXPECT_TRUE(draft.location().isEmpty());
    EXPECT_TRUE(draft.tagsText().isEmpty());
    EXPECT_FALSE(draft.isResolvingLocation());
    EXPECT_FALSE(draft.canSubmit());
}

TEST(NewReminderDraft, SubmitsOnlyANonBlankTitleAndCopiesTheFieldsUntrimmed)
{
    VirtualScheduler clock;
    NewReminderDraft draft;
    const std::vector<std::pair<QString, bool>> titles = {
        {QString(), false},        {QStringLiteral("   "), false},       {QStringLiteral(" \n\t "), false},
        {QStringLiteral("买牛奶"), true}, {QStringLiteral("  买牛奶  "), true},
    };
    // The order of the list matters: the last title stays in the draft, and the request below is
    // expected to carry it with its blanks.
    for (const auto &[title, expected] : titles) {
        SCOPED_TRACE(title.toStdString());
        draft.setTitle(title);
        EXPECT_EQ(draft.canSubmit(), expected);
    }
    draft.setNotes(QStringLiteral(" 备注 "));
    draft.setHasDueTime(true);
    draft.setDueTime(clock.wallClock().addSecs(3600));
    draft.setHasAlarm(true);
    draft.setLocation(QStringLiteral(" 家 "));
    draft.setTagsText(QStringLiteral("#工作, 学习"));
    const ReminderCreationRequest request = draft.request();
    EXPECT_EQ(request.title, QStringLiteral("  买牛奶  "));
    EXPECT_EQ(request.notes, QStringLiteral(" 备注 "));
    // This test sets no due date; the expected one is the draft's own default, the clock's present
    // time.
    EXPECT_TRUE(request.hasDueDate);
    EXPECT_EQ(request.dueDate, clock.wallClock());
    EXPECT_TRUE(request.hasDueTime);
    // An hour later than the due date, so a request that mixed up the two fields would fail here.
    EXPECT_EQ(request.dueTime, clock.wallClock().addSecs(3600));
    EXPECT_TRUE(request.hasAlarm);
    EXPECT_EQ(request.location, QStringLiteral(" 家 "));
    EXPECT_EQ(request.tagsText, QStringLiteral("#工作, 学习"));
}

TEST(NewReminderDraft, PlaceNamesAreJoinedSmallestFirstWithoutRepeats)
{
    // In the first case the second and third names are equal and appear once. A missing first name
    // leaves no leading space, and three missing names give an empty text, not a placeholder.
    const std::vector<std::pair<Placemark, QString>> cases = {
        {{QStringLiteral("浦东新区"), QStringLiteral("上海市"), QStringLiteral("上海市")}, QStringLiteral("浦东新区 上海市")},
        {{QStringLiteral("天河区"), QStringLiteral("广州市"), QStringLiteral("广东省")}, QStringLiteral("天河区 广州市 广东省")},
        {{QString(), QStringLiteral("杭州市"), QStringLiteral("浙江省")}, QStringLiteral("杭州市 浙江省")},
        {{}, QString()},
    };
    for (const auto &[placemark, expected] : cases)
        EXPECT_EQ(NewReminderDraft::placeName(placemark), expected);
}

// ---- the lookup against a fake GeoClue and a local geocoder ------------------------------

class DraftLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test's body from running, so the members left null
        // below are not used.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(server.listen());
        geoclue = std::make_unique<FakeGeoClue>(uniqueService());
        ASSERT_TRUE(geoclue->isRegistered());
        // The handler reads replyBody and replyStatus when a request arrives, so a test can change
        // them between two lookups.
        server.setHandler([this](const HttpFixtureServer::Request &) {
            HttpFixtureServer::Reply reply;
            reply.body = replyBody;
            reply.status = replyStatus;
            return reply;
        });
    }

    // The draft gets plain pointers to the source and the resolver, so both are made before it and
    // must outlive it.
    void makeSource(const QString &service)
    {
        source = std::make_unique<GeoClueLocationSource>(QDBusConnection::sessionBus(), service);
        resolver = std::make_unique<NominatimPlaceNameResolver>(server.baseUrl());
        draft = std::make_unique<NewReminderDraft>(source.get(), resolver.get());
    }

    // Left to each test rather than done in SetUp(), because one test needs another service name
    // and another must set the fake's accuracy level before the source exists.
    void makeSource() { makeSource(geoclue->serviceName()); }

    // Runs one lookup to its end.
    QString lookUp()
    {
        draft->requestCurrentLocation();
        // EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // gives a QString. After a wait that fails, the text shown at that moment is still
        // returned.
        EXPECT_TRUE(settle(clock, [this] { return !draft->isResolvingLocation(); })) << "the lookup ended";
        return draft->location();
    }

    // Members are destroyed in reverse order: the draft goes before the resolver and source it
    // points to, and the clock goes last.
    VirtualScheduler clock;
    HttpFixtureServer server;
    std::unique_ptr<FakeGeoClue> geoclue;
    std::unique_ptr<GeoClueLocationSource> source;
    std::unique_ptr<NominatimPlaceNameResolver> resolver;
    std::unique_ptr<NewReminderDraft> draft;
    QByteArray replyBody;
    int replyStatus = 200;
};

TEST_F(DraftLookupTest, APositionBecomesThePlaceName)
{
    makeSource();
    geoclue->setPosition(31.2304, 121.4737);
    // The suburb, the city and the state supply the three names; the road and the country must not
    // show up in the result.
    replyBody = R"({"place_id":1,"address":{"road":"世纪大道","suburb":"浦东新区","city":"上海市","state":"上海市","country":"中国"}})";

    draft->requestCurrentLocation();
    // No event has been handled since the request, so the busy state and its text must be set
    // within the call itself.
    EXPECT_TRUE(draft->isResolvingLocation());
    EXPECT_EQ(draft->location(), QStringLiteral("定位中..."));
    ASSERT_TRUE(settle(clock, [this] { return !draft->isResolvingLocation(); }));
    EXPECT_EQ(draft->location(), QStringLiteral("浦东新区 上海市")) << "a city that is also the province is named once";

    // GeoClue was asked the way it expects and the client was let go.
    EXPECT_EQ(geoclue->clientProperty(QStringLiteral("DesktopId")).toString(), QStringLiteral("com.personal.Tarrowin"));
    EXPECT_EQ(geoclue->clientProperty(QStringLiteral("RequestedAccuracyLevel")).toUInt(), 6u);
    EXPECT_EQ(geoclue->count(QStringLiteral("Start")), 1);
    // The client is let go over the bus, which may still be under way when the name appears, hence
    // the wait. Stop is then checked without a wait of its own, which relies on it having arrived
    // no later than DeleteClient.
    ASSERT_TRUE(settle(clock, [this] { return geoclue->count(QStringLiteral("DeleteClient")) == 1; }));
    EXPECT_EQ(geoclue->count(QStringLiteral("Stop")), 1);

    // The geocoder was asked in Nominatim's form.
    ASSERT_EQ(server.requests().size(), 1);
    // front() needs a list that is not empty, which is why the count above is an ASSERT.
    const HttpFixtureServer::Request request = server.requests().front();
    EXPECT_EQ(request.path, QStringLiteral("/reverse"));
    EXPECT_EQ(request.queryValue(QStringLiteral("format")), QStringLiteral("jsonv2"));
    EXPECT_EQ(request.queryValue(QStringLiteral("accept-language")), QStringLiteral("zh-CN"));
    // Compared exactly: the coordinate must come through its written form in the address without
    // losing a digit.
    EXPECT_EQ(request.queryValue(QStringLiteral("lat")).toDouble(), 31.2304);
    EXPECT_EQ(request.queryValue(QStringLiteral("lon")).toDouble(), 121.4737);
    EXPECT_TRUE(request.header("User-Agent").contains("Tarrowin"));
}

TEST_F(DraftLookupTest, RepliesWithoutNamesGiveTheCurrentPlace)
{
    makeSource();
    const std::vector<std::tuple<const char *, QByteArray, int, QString>> cases = {
        {"district, county and province", R"({"address":{"city_district":"余杭区","county":"某县","state":"浙江省"}})", 200,
         QStringLiteral("余杭区 某县 浙江省")},
        {"a town", R"({"address":{"town":"周庄镇","state":"江苏省"}})", 200, QStringLiteral("周庄镇 江苏省")},
        {"no names of interest", R"({"address":{"road":"无名路","country":"中国"}})", 200, QStringLiteral("当前位置")},
        {"Nominatim's error object", R"({"error":"Unable to geocode"})", 200, QStringLiteral("当前位置")},
        {"not JSON", "<html>busy</html>", 200, QStringLiteral("当前位置")},
        {"a server error", R"({"address":{"city":"上海市"}})", 500, QStringLiteral("当前位置")},
    };
    for (const auto &[label, body, status, expected] : cases) {
        SCOPED_TRACE(label);
        replyBody = body;
        replyStatus = status;
        EXPECT_EQ(lookUp(), expected);
        // The resolver spaces its requests on the virtual clock, and lookUp() lets no clock time
        // pass. Without this step the next case's request would be held back until the wait gave
        // up.
        clock.advance(NominatimPlaceNameResolver::minimumInterval);
    }
}

TEST_F(DraftLookupTest, EachFailureHasItsText)
{
    makeSource();
    geoclue->setStartAnswer(FakeGeoClue::StartAnswer::accessDenied);
    EXPECT_EQ(lookUp(), QStringLiteral("定位未授权"));
    // A timeout gives this same text, but the clock stands still during lookUp(), so here the text
    // can only come from the failed Start.
    geoclue->setStartAnswer(FakeGeoClue::StartAnswer::error);
    EXPECT_EQ(lookUp(), QStringLiteral("定位失败"));
    EXPECT_TRUE(server.requests().isEmpty()) << "no position, no geocoding";
}

TEST_F(DraftLookupTest, NoLocationServiceIsUnavailable)
{
    // Nobody owns this name on the bus. The first lookup may begin before the source has learnt
    // that; the second begins after.
    makeSource(QStringLiteral("com.personal.Tarrowin.NoSuchGeoClue"));
    EXPECT_EQ(lookUp(), QStringLiteral("定位不可用"));
    // Once the bus has said the service is neither running nor startable,
    // the source knows it without asking.
    ASSERT_TRUE(settle(clock, [this] { return source->availability() == LocationSource::Availability::unavailable; }));
    EXPECT_EQ(lookUp(), QStringLiteral("定位不可用"));
}

TEST_F(DraftLookupTest, LocationSwitchedOffAnswersAtOnceWithoutALookup)
{
    geoclue->setAvailableAccuracyLevel(0);
    makeSource();
    // The source learns the accuracy level over the bus. A request made before that could start a
    // real lookup instead of being answered at once.
    ASSERT_TRUE(settle(clock, [this] { return source->availability() == LocationSource::Availability::servicesOff; }));
    draft->requestCurrentLocation();
    // Checked without settle(), since the answer has to be there when the call returns.
    EXPECT_FALSE(draft->isResolvingLocation());
    EXPECT_EQ(draft->location(), QStringLiteral("定位服务已关闭"));

    // Switched on, then off again while the application runs: the source
    // follows the service's announcements.
    geoclue->setAvailableAccuracyLevel(8);
    // Waiting for this state in between proves that the later servicesOff is a new announcement
    // and not the first one still standing.
    ASSERT_TRUE(settle(clock, [this] { return source->availability() == LocationSource::Availability::available; }));
    geoclue->setAvailableAccuracyLevel(0);
    ASSERT_TRUE(settle(clock, [this] { return source->availability() == LocationSource::Availability::servicesOff; }));
    draft->requestCurrentLocation();
    EXPECT_FALSE(draft->isResolvingLocation());
    EXPECT_EQ(draft->location(), QStringLiteral("定位服务已关闭"));
    EXPECT_EQ(geoclue->count(QStringLiteral("GetClient")), 0) << "no lookup started";
}

TEST_F(DraftLookupTest, NoFixWithinThirtySecondsFails)
{
    makeSource();
    geoclue->setStartAnswer(FakeGeoClue::StartAnswer::silence);
    draft->requestCurrentLocation();
    // The clock moves only after Start has reached the service, so the timeout meets a running
    // client that has to be stopped.
    ASSERT_TRUE(settle(clock, [this] { return geoclue->count(QStringLiteral("Start")) == 1; }));
    // The two steps add up to exactly fixTimeout: half a second before it the lookup must still be
    // running, and on reaching it the lookup must have failed.
    clock.advance(GeoClueLocationSource::fixTimeout - 0.5);
    EXPECT_TRUE(draft->isResolvingLocation());
    EXPECT_EQ(draft->location(), QStringLiteral("定位中..."));
    clock.advance(0.5);
    // Needs no settle(): the timeout runs inside advance(). Only the Stop call below has to travel
    // over the bus.
    EXPECT_FALSE(draft->isResolvingLocation());
    EXPECT_EQ(draft->location(), QStringLiteral("定位失败"));
    ASSERT_TRUE(settle(clock, [this] { return geoclue->count(QStringLiteral("Stop")) == 1; })) << "the client is stopped";
}

TEST_F(DraftLookupTest, OnlyTheNewestLookupsAnswerIsShown)
{
    makeSource();
    int served = 0;
    server.setHandler([&served](const HttpFixtureServer::Request &) {
        HttpFixtureServer::Reply reply;
        ++served;
        reply.body = served == 1 ? R"({"address":{"city":"旧的地方"}})" : R"({"address":{"city":"新的地方"}})";
        // Holding the first reply keeps the older lookup's request open while the newer one
        // overtakes it.
        reply.hold = served == 1;
        return reply;
    });
    draft->requestCurrentLocation();
    // The older request must be at the server before the second lookup starts; otherwise the new
    // city could be served to the wrong one.
    ASSERT_TRUE(settle(clock, [this] { return server.openRequestCount() == 1; }));

    draft->requestCurrentLocation();
    ASSERT_TRUE(settle(clock, [this] { return geoclue->count(QStringLiteral("Start")) == 2; }));
    // Both lookups share one resolver, so the second request has to wait out the interval after
    // the first, and settle() moves no clock time.
    clock.advance(NominatimPlaceNameResolver::minimumInterval); // one request a second
    ASSERT_TRUE(settle(clock, [this] { return !draft->isResolvingLocation(); }));
    EXPECT_EQ(draft->location(), QStringLiteral("新的地方"));

    server.releaseAll();
    // An ignored answer leaves no sign to wait for, so events are handled for 300 ms of real time
    // to give it the chance to do harm.
    QDeadlineTimer grace(300);
    while (!grace.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        clock.runPending();
    }
    EXPECT_EQ(draft->location(), QStringLiteral("新的地方")) << "the older answer came late and was ignored";
    EXPECT_FALSE(draft->isResolvingLocation());
}

TEST_F(DraftLookupTest, AClosedPanelsDraftIgnoresItsLateAnswer)
{
    makeSource();
    geoclue->setStartAnswer(FakeGeoClue::StartAnswer::silence);
    draft->requestCurrentLocation();
    ASSERT_TRUE(settle(clock, [this] { return geoclue->count(QStringLiteral("Start")) == 1; }));
    // Destroys the draft while the source still has its lookup open, which the fixture's own
    // teardown would not show apart from the rest.
    draft.reset();
    // Runs the timeout for a lookup whose draft is gone. The test passes by getting through this
    // without a crash.
    clock.advance(GeoClueLocationSource::fixTimeout); // the answer finds nobody
    SUCCEED();
}

// A panel given no location source says so without a lookup; one given no
// place-name resolver names a found position as the current place.
TEST(NewReminderDraft, MissingServicesAnswerWithoutALookup)
{
    VirtualScheduler clock;
    NewReminderDraft unlocated;
    unlocated.requestCurrentLocation();
    EXPECT_FALSE(unlocated.isResolvingLocation());
    EXPECT_EQ(unlocated.location(), QStringLiteral("定位不可用"));

    // This source answers by hand and at once, so the test needs neither the session bus nor
    // settle().
    FakeLocationSource source;
    NewReminderDraft unnamed(&source, nullptr);
    unnamed.requestCurrentLocation();
    EXPECT_TRUE(unnamed.isResolvingLocation());
    // An ASSERT, because the answer below needs a request that is waiting for it.
    ASSERT_EQ(source.pendingCount(), 1);
    source.answer(LocationFix{31.2304, 121.4737});
    EXPECT_FALSE(unnamed.isResolvingLocation());
    EXPECT_EQ(unnamed.location(), QStringLiteral("当前位置"));
}

} // namespace

namespace {

TEST(NominatimPlaceNameResolver, BaseAddressComesFromTheDefaults)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    const QString key = QString::fromLatin1(NominatimPlaceNameResolver::baseUrlKey);
    // An empty first column means that no entry is stored. An address is kept as written, closing
    // slash included, while another scheme such as ftp or text that is no address gives way to the
    // public server.
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), QStringLiteral("https://nominatim.openstreetmap.org")},
        {QStringLiteral("https://geo.example.org/nominatim/"), QStringLiteral("https://geo.example.org/nominatim/")},
        {QStringLiteral("ftp://geo.example.org"), QStringLiteral("https://nominatim.openstreetmap.org")},
        {QStringLiteral("not a url"), QStringLiteral("https://nominatim.openstreetmap.org")},
    };
    for (const auto &[stored, expected] : cases) {
        if (stored.isEmpty())
            defaults.remove(key);
        else
            defaults.setString(key, stored);
        EXPECT_EQ(NominatimPlaceNameResolver::configuredBaseUrl(defaults).toString(), expected);
    }
    // The base's own path must be kept and joined with a single slash: /nominatim/ gives
    // /nominatim/reverse, neither /reverse nor /nominatim//reverse.
    EXPECT_EQ(NominatimPlaceNameResolver::requestUrl(QUrl(QStringLiteral("https://geo.example.org/nominatim/")), 1.5, 2.25)
                  .path(),
              QStringLiteral("/nominatim/reverse"));
}

TEST(NominatimPlaceNameResolver, StartsAtMostOneRequestASecond)
{
    VirtualScheduler clock;
    HttpFixtureServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const HttpFixtureServer::Request &) {
        HttpFixtureServer::Reply reply;
        reply.body = R"({"address":{"city":"上海市"}})";
        return reply;
    });
    NominatimPlaceNameResolver resolver(server.baseUrl());
    QList<std::optional<Placemark>> answers;
    // All three are asked at the same virtual moment, so their requests should start at 0, 1 and 2
    // seconds on the clock.
    for (int i = 0; i < 3; ++i)
        resolver.resolve(31.2, 121.4, nullptr, [&](std::optional<Placemark> p) { answers << p; });
    ASSERT_TRUE(settle(clock, [&] { return answers.size() == 1; }));
    EXPECT_EQ(server.requests().size(), 1);
    // At 0.9 seconds the second request is not yet due; the 0.1 below brings the clock to 1.0 and
    // releases it. The third needs a further full second, counted from the second.
    clock.advance(0.9);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 1) << "the second waits for its second";
    clock.advance(0.1);
    ASSERT_TRUE(settle(clock, [&] { return answers.size() == 2; }));
    clock.advance(1.0);
    ASSERT_TRUE(settle(clock, [&] { return answers.size() == 3; }));
    EXPECT_EQ(server.requests().size(), 3);
    // The answer is an optional, empty when no place was found, so it is checked before it is
    // read.
    ASSERT_TRUE(answers.back());
    EXPECT_EQ(answers.back()->locality, QStringLiteral("上海市"));
}

} // namespace
