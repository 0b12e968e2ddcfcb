// The live island's weather on the X server: the provider is given the
// process's location source, forecast client and place-name resolver (here
// a fake source, a local forecast server and a fixed resolver), so the
// capsule's weather icon and the open island's weather card show the
// forecast.
#include "pointer_x11_support.h"

#include "island/views/ExpandedIslandView.h"
#include "island/views/HomeModulePage.h"
#include "island/views/IslandRootView.h"
#include "island/views/ModuleCardSlot.h"
#include "island/views/ModuleRowView.h"
#include "island/views/WeatherModuleContent.h"
#include "kit/ActivitySpinner.h"
#include "platform/PlaceNameResolver.h"
#include "platform/linux/X11IslandPanelWindow.h"
#include "platform/testing/FakeLocationSource.h"
#include "platform/x11_test_support.h"
#include "status/WeatherCardView.h"
#include "status/WeatherForecastClient.h"
#include "status/WeatherMainIconView.h"
#include "support/HttpFixtureServer.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "support/TestCompositor.h"

#include <QImage>

namespace {

// The figures differ from each other so that a mixed-up field shows in the checks: the card's chip
// expects 23°, which comes from the apparent temperature 23.4 and not from the measured 21.5.
// Weather code 63 is what the test expects to see as rain, in both the condition text and the
// capsule's symbol.
const QByteArray kForecast = R"({"current":{"time":"2025-06-16T10:00","temperature_2m":21.5,
    "relative_humidity_2m":60,"apparent_temperature":23.4,"wind_speed_10m":13.7,"weather_code":63},
    "hourly":{"precipitation_probability":[10,35]},
    "daily":{"time":["2025-06-16"],"weather_code":[63],"temperature_2m_max":[27.4],
    "temperature_2m_min":[17.5],"precipitation_probability_max":[40]}})";

// Gives the same place for all coordinates, so the name checks don't depend on the fix that the
// location source answers with.
class FixedPlaceNames final : public PlaceNameResolver {
public:
    void resolve(double, double, QObject *context, std::function<void(std::optional<Placemark>)> done) override
    {
        QPointer<QObject> guard = context;
        // The answer comes on a later turn and never from inside resolve(). The turn is queued
        // without a context object, so the QPointer is what drops the answer when the asker has
        // been destroyed in between.
        Scheduler::instance().nextTurn(nullptr, [guard, done] {
            if (guard)
                done(Placemark{QStringLiteral("浦东新区"), QStringLiteral("上海市"), QStringLiteral("上海市")});
        });
    }
};

class IslandWeatherX11Test : public IslandX11Fixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first. The sources below must be in rootSources before the
        // test calls start(), and they stay owned by this fixture, since only plain pointers are
        // handed over.
        IslandX11Fixture::SetUp();
        ASSERT_TRUE(server.listen());
        // The reply is the same for every path and query, so the test checks the path and the
        // number of requests itself.
        server.setHandler([](const HttpFixtureServer::Request &) { return HttpFixtureServer::Reply{kForecast}; });
        client = std::make_unique<WeatherForecastClient>(server.baseUrl());
        rootSources.forecast = client.get();
        rootSources.location = &location;
        rootSources.placeNames = &placeNames;
    }

    IslandRootView &root() { return *static_cast<IslandRootView *>(controller->panel()->contentWidget()); }

    // Moves the clock on in steps of at most a sixtieth of a second and lets Qt deliver its events
    // after each one. The last step is cut short to land on the end time, and the tiny tolerance
    // stops rounding from adding one more, almost empty step.
    void play(double seconds)
    {
        const double end = clock.now() + seconds;
        while (clock.now() < end - 1e-9) {
            clock.advance(std::min(1.0 / 60, end - clock.now()));
            QCoreApplication::processEvents();
        }
    }

    HttpFixtureServer server;
    std::unique_ptr<WeatherForecastClient> client;
    FakeLocationSource location;
    FixedPlaceNames placeNames;
};

TEST_F(IslandWeatherX11Test, TheCapsuleAndTheOpenIslandShowTheForecast)
{
    start();
    WeatherProvider &provider = root().state().weatherProvider();
    // The fix can be given only once a request is pending, so the wait comes before the answer.
    ASSERT_TRUE(waitFor([&] { return location.pendingCount() > 0; })) << "the island asks for the place";
    location.answer(LocationFix{31.23, 121.4737});
    ASSERT_TRUE(waitFor([&] { return provider.snapshot().locationName == QStringLiteral("上海市"); }));
    // One fix must lead to exactly one forecast request; a second fetch for the same place would
    // fail here.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/forecast")).size(), 1);
    EXPECT_EQ(provider.snapshot().condition, QStringLiteral("雨"));

    // The capsule's weather icon (the default left side icon).
    ASSERT_NE(root().compactContent(), nullptr);
    CapsuleSideStatus *status = root().compactContent()->sideStatus();
    ASSERT_NE(status, nullptr);
    // The side status gets the weather from the provider by way of its context, so the icon is
    // checked only after live data has arrived there.
    ASSERT_TRUE(waitFor([&] { return status->context().weather.isLive; }));
    EXPECT_EQ(status->left().icon, SettingsHomeSideIcon::weather);
    EXPECT_EQ(status->left().symbolName, QStringLiteral("cloud.rain.fill"));

    // Open the island: the home row's weather card shows the forecast.
    moveMouseTo(capsule().center(), 3);
    // Each poll plays one frame, so the opening motion goes on while the test waits for its final
    // phase.
    ASSERT_TRUE(waitFor([&] {
        play(1.0 / 60);
        return vm().presentationPhase() == IslandPresentationPhase::expanded;
    }));
    // The phase can turn to expanded before the content has settled, so some more frames are
    // played before the card is examined.
    play(0.6);
    auto *home = qobject_cast<HomeModulePage *>(root().expandedIsland()->page());
    ASSERT_NE(home, nullptr);
    auto *content = qobject_cast<WeatherModuleContent *>(home->row()->slot(IslandPanelModule::weather)->content());
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->weather().isLive);
    EXPECT_EQ(content->card()->weather().locationName, QStringLiteral("上海市"));
    EXPECT_EQ(content->card()->temperatureChip().value, QStringLiteral("23°"));
    EXPECT_EQ(content->card()->humidityChip().value, QStringLiteral("60%"));
    EXPECT_FALSE(content->card()->spinner()->isVisible());
    EXPECT_TRUE(content->card()->iconView()->isVisible());
    EXPECT_TRUE(content->card()->iconView()->isTicking()) << "a card in view animates its rain";

    // The round trips before and after the repaint let the X server catch up with the requests
    // sent so far, so the picture below is taken of finished drawing.
    x11test_roundTrip();
    root().repaint();
    x11test_roundTrip();
    ASSERT_TRUE(waitForScreenPainted());
    const QRect frame = controller->panel()->frame();
    // Window 0 means the whole screen, cut here to the panel's frame, so the picture holds what
    // really reached the screen.
    QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(TestSupport::outputDirectory(QStringLiteral("island")) + QStringLiteral("/weather_open.png"));
    EXPECT_TRUE(LayoutCheck::clean(&root(), {root().size()}));

    // Collapsed again, the card's icon stops asking for frames.
    QPointer<WeatherModuleContent> guard = content;
    moveMouseTo(capsule().center() + QPointF(0, 400), 3);
    // Leaving the expanded phase is only the start of closing; the second played afterwards lets
    // the motion end before the icon is checked. The page may be destroyed by then, which also
    // counts as no longer ticking.
    ASSERT_TRUE(waitFor([&] {
        play(1.0 / 60);
        return vm().presentationPhase() != IslandPresentationPhase::expanded;
    }));
    play(1.0);
    EXPECT_TRUE(guard.isNull() || !guard->card()->iconView()->isTicking());
}

} // namespace
