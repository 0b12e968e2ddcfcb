/*
 * Checks the rule that turns the island's settings and runtime state into a plan of which data
 * providers run. A table test starts from one baseline of inputs, lets a case change a few of
 * them, passes the result to `decide` and compares the returned plan field by field. A second test
 * covers the helpers that resolve the two side icons. The tests work on plain values, so no
 * provider is started and the cases need no order.
 */
#include "island/views/IslandRuntimeProviderRule.h"

#include <gtest/gtest.h>

#include <functional>

using namespace IslandRuntimeProviderRule;
using Icon = SettingsHomeSideIcon;
using M = IslandPanelModule;

namespace {

// Builds the metric set from a bit mask. The cases below show the bits: 1 for cpu, 2 for memory, 4
// for disk and 8 for network, so cpu and memory together are 3.
DeviceInfoMetrics metrics(quint8 bits)
{
    return DeviceInfoMetrics::fromInt(bits);
}

// The live island, switched on, with custom side icons on and both sides empty.
Inputs base()
{
    Inputs in;
    in.showCustomCompactIcons = true;
    return in;
}

} // namespace

TEST(ProviderRuleTest, StartAndStopSetsOverATableOfSettings)
{
    // One row: `setUp` edits a fresh copy of the baseline, and `expected` is the whole plan, so a
    // provider that starts without being asked for fails the row too.
    struct Case {
        const char *name;
        std::function<void(Inputs &)> setUp;
        Plan expected;
    };
    // Shortens the rows whose action is `apply`. Rows that expect another outcome spell out a
    // `Plan` themselves.
    auto plan = [](std::optional<WeatherStart> weather, quint8 device, bool battery, bool mute, bool foreground,
                   bool nowPlaying) {
        return Plan{Action::apply, weather, metrics(device), battery, mute, foreground, nowPlaying};
    };
    // The two weather starts share the 900 interval and differ only in whether a recent snapshot
    // may be reused: not for a side icon, but allowed for the home card.
    const WeatherStart forIcon{900, false};
    const WeatherStart forCard{900, true};
    const Case cases[] = {
        {"nothing needed", [](Inputs &) {}, plan({}, 0, false, false, false, false)},
        {"settings preview starts nothing",
         [](Inputs &in) {
             // The icons, lyrics and app link set here would start weather, battery, now playing
             // and the foreground app in a live island. Expecting the default plan shows that this
             // switch overrides them all.
             in.liveServicesEnabled = false;
             in.leftSideIcon = Icon::weather;
             in.rightSideIcon = Icon::battery;
             in.showMusicLyrics = true;
             in.foregroundAppLinkEnabled = true;
         },
         Plan{}},
        {"island off stops everything",
         [](Inputs &in) {
             // The weather icon stays chosen, so the row proves that switching the island off wins
             // over a request, and that the answer is `stopEverything` rather than an `apply` with
             // nothing in it.
             in.isIslandEnabled = false;
             in.leftSideIcon = Icon::weather;
         },
         Plan{Action::stopEverything, {}, {}, false, false, false, false}},
        {"weather icon", [](Inputs &in) { in.leftSideIcon = Icon::weather; }, plan(forIcon, 0, false, false, false, false)},
        {"wind, range and humidity need weather too",
         [](Inputs &in) {
             in.leftSideIcon = Icon::temperatureRange;
             in.rightSideIcon = Icon::humidity;
         },
         plan(forIcon, 0, false, false, false, false)},
        {"wind", [](Inputs &in) { in.rightSideIcon = Icon::wind; }, plan(forIcon, 0, false, false, false, false)},
        {"wind direction needs nothing", [](Inputs &in) { in.rightSideIcon = Icon::windDirection; },
         plan({}, 0, false, false, false, false)},
        {"visible weather card reuses a recent snapshot",
         [](Inputs &in) {
             // The card needs all three conditions: an active runtime, the module switched on, and
             // the module in view. Three later rows each leave out one of them and expect no
             // weather.
             in.isExpandedRuntimeActive = true;
             in.showWeatherModule = true;
             in.visibleHomeModules = {M::weather};
         },
         plan(forCard, 0, false, false, false, false)},
        {"weather icon wins over the card",
         [](Inputs &in) {
             // With both asking, there is still one weather start, and it takes the icon's form,
             // without snapshot reuse.
             in.leftSideIcon = Icon::weather;
             in.isExpandedRuntimeActive = true;
             in.showWeatherModule = true;
             in.visibleHomeModules = {M::weather};
         },
         plan(forIcon, 0, false, false, false, false)},
        {"weather card scrolled out of view",
         [](Inputs &in) {
             in.isExpandedRuntimeActive = true;
             in.showWeatherModule = true;
         },
         plan({}, 0, false, false, false, false)},
        {"weather card switched off",
         [](Inputs &in) {
             in.isExpandedRuntimeActive = true;
             in.visibleHomeModules = {M::weather};
         },
         plan({}, 0, false, false, false, false)},
        {"weather card while the runtime is inactive",
         [](Inputs &in) {
             in.showWeatherModule = true;
             in.visibleHomeModules = {M::weather};
         },
         plan({}, 0, false, false, false, false)},
        {"device card: metrics 7",
         [](Inputs &in) {
             // The card asks for cpu, memory and disk: 1 + 2 + 4 = 7. Network is not part of it.
             in.isExpandedRuntimeActive = true;
             in.showDeviceInfoModule = true;
             in.visibleHomeModules = {M::deviceInfo};
         },
         plan({}, 7, false, false, false, false)},
        {"device card and network icon: metrics 15",
         [](Inputs &in) {
             in.isExpandedRuntimeActive = true;
             in.showDeviceInfoModule = true;
             // Weather is in view here but its module is not switched on, so no weather is
             // expected. The icon adds its bit to the card's: 7 + 8 = 15.
             in.visibleHomeModules = {M::deviceInfo, M::weather};
             in.leftSideIcon = Icon::network;
         },
         plan({}, 15, false, false, false, false)},
        {"disk icon alone: metrics 4", [](Inputs &in) { in.rightSideIcon = Icon::disk; },
         plan({}, 4, false, false, false, false)},
        {"cpu and memory icons: metrics 3",
         [](Inputs &in) {
             in.leftSideIcon = Icon::cpu;
             in.rightSideIcon = Icon::memory;
         },
         plan({}, 3, false, false, false, false)},
        {"device card out of view, cpu icon",
         [](Inputs &in) {
             // The module is on but not in the visible list, so the card's 7 drops out and only
             // the icon's cpu bit, 1, remains.
             in.isExpandedRuntimeActive = true;
             in.showDeviceInfoModule = true;
             in.leftSideIcon = Icon::cpu;
         },
         plan({}, 1, false, false, false, false)},
        {"both sides battery",
         [](Inputs &in) {
             // The same icon on both sides still means a single battery provider, since the plan
             // holds a flag and not a count.
             in.leftSideIcon = Icon::battery;
             in.rightSideIcon = Icon::battery;
         },
         plan({}, 0, true, false, false, false)},
        {"mute icon", [](Inputs &in) { in.rightSideIcon = Icon::mute; }, plan({}, 0, false, true, false, false)},
        {"custom icons off: stored choices start nothing",
         [](Inputs &in) {
             // The choices remain stored while the custom icons are off, so the rule has to ignore
             // them rather than rely on their being cleared.
             in.showCustomCompactIcons = false;
             in.leftSideIcon = Icon::weather;
             in.rightSideIcon = Icon::battery;
         },
         plan({}, 0, false, false, false, false)},
        {"custom icons off: music icon starts nothing",
         [](Inputs &in) {
             in.showCustomCompactIcons = false;
             in.leftSideIcon = Icon::music;
             in.rightSideIcon = Icon::cpu;
         },
         plan({}, 0, false, false, false, false)},
        {"foreground link without side icons",
         [](Inputs &in) {
             // The app link does not depend on the side icons, so it still counts with them
             // switched off.
             in.showCustomCompactIcons = false;
             in.foregroundAppLinkEnabled = true;
         },
         plan({}, 0, false, false, true, false)},
        {"capsule lyrics keep now playing while collapsed", [](Inputs &in) { in.showMusicLyrics = true; },
         plan({}, 0, false, false, false, true)},
        {"desktop lyrics keep now playing", [](Inputs &in) { in.showDesktopLyrics = true; },
         plan({}, 0, false, false, false, true)},
        {"music icon", [](Inputs &in) { in.leftSideIcon = Icon::music; }, plan({}, 0, false, false, false, true)},
        {"media module while active, whether or not in view",
         [](Inputs &in) {
             // The visible list stays empty on purpose: unlike the weather and device cards, media
             // needs only the active runtime and its module switched on.
             in.isExpandedRuntimeActive = true;
             in.showMediaModule = true;
         },
         plan({}, 0, false, false, false, true)},
        {"media module while inactive", [](Inputs &in) { in.showMediaModule = true; },
         plan({}, 0, false, false, false, false)},
        {"progress, date and clock icons need nothing",
         [](Inputs &in) {
             in.leftSideIcon = Icon::dayProgress;
             in.rightSideIcon = Icon::clock;
         },
         plan({}, 0, false, false, false, false)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh baseline per row keeps one row's settings from leaking into the next. The checks
        // below do not abort the test, so one run reports every failing row under its name.
        Inputs in = base();
        c.setUp(in);
        const Plan actual = decide(in);
        EXPECT_EQ(int(actual.action), int(c.expected.action));
        EXPECT_EQ(actual.weather.has_value(), c.expected.weather.has_value());
        // A mismatch in presence has already been reported above without stopping the test, so
        // both sides must be checked before either optional is dereferenced.
        if (actual.weather && c.expected.weather) {
            EXPECT_EQ(actual.weather->autoRefreshInterval, c.expected.weather->autoRefreshInterval);
            EXPECT_EQ(actual.weather->reuseRecentSnapshot, c.expected.weather->reuseRecentSnapshot);
        }
        EXPECT_EQ(actual.deviceMetrics.toInt(), c.expected.deviceMetrics.toInt());
        EXPECT_EQ(actual.battery, c.expected.battery);
        EXPECT_EQ(actual.mute, c.expected.mute);
        EXPECT_EQ(actual.foregroundApp, c.expected.foregroundApp);
        EXPECT_EQ(actual.nowPlaying, c.expected.nowPlaying);
    }
}

// Pins down that the list keeps duplicates, one entry per side, and is empty when custom icons are
// off. A single stored icon resolves to `none` in that state and to itself otherwise.
TEST(ProviderRuleTest, SideIconListResolvesBothSides)
{
    Inputs in = base();
    in.leftSideIcon = Icon::battery;
    in.rightSideIcon = Icon::battery;
    EXPECT_EQ(sideIconList(in), (QList<Icon>{Icon::battery, Icon::battery}));
    in.showCustomCompactIcons = false;
    EXPECT_TRUE(sideIconList(in).isEmpty());
    EXPECT_EQ(resolvedSideIcon(Icon::weather, false), Icon::none);
    EXPECT_EQ(resolvedSideIcon(Icon::weather, true), Icon::weather);
}
