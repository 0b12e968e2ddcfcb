/*
 * Checks the portal-backed appearance and accessibility sources against a fake settings service on
 * the session bus. The fixture starts the fake, a test seeds values in it, and connectPortal
 * builds the client and waits until its first reads are answered before a source is constructed on
 * top. Later changes go through the fake and come back as signals, so the tests wait on a spy
 * before they look again. The mapping of raw values to preferences needs no bus and is tested by
 * itself.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "platform/linux/DesktopSettingsPortal.h"
#include "platform/testing/FakeSettingsPortal.h"
#include "support/TestSupport.h"

#include <QDBusConnectionInterface>

namespace {

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeA11y = QStringLiteral("org.gnome.desktop.a11y.interface");

class PortalSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test meets a null or
        // unstarted fake.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        fake = std::make_unique<FakeSettingsPortal>();
        if (!fake->start())
            GTEST_SKIP() << "the portal name is taken on this bus";
    }

    // Creates the portal client and waits for the replies to its reads.
    std::unique_ptr<DesktopSettingsPortal> connectPortal()
    {
        auto portal = std::make_unique<DesktopSettingsPortal>(QDBusConnection::sessionBus());
        QSignalSpy finished(portal.get(), &DesktopSettingsPortal::readsFinished);
        // The spy's wait returns only for a signal that arrives while it waits. With nothing
        // pending it would run into the time limit and fail, so the count is checked first.
        if (portal->pendingReads() > 0) {
            // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
            // has to return the client.
            EXPECT_TRUE(finished.wait(TestSupport::eventBoundMs));
        }
        return portal;
    }

    std::unique_ptr<FakeSettingsPortal> fake;
};

TEST(PortalAppearance, ColorSchemeValuesMapToPreferences)
{
    struct Case {
        QVariant value;
        ColorSchemePreference expected;
    };
    // Only the unsigned values 1 and 2 carry a preference. An unknown number such as 7, a string
    // that happens to say "dark" and an invalid variant all fall back to noPreference instead of
    // being converted.
    const Case cases[] = {
        {QVariant::fromValue(uint(0)), ColorSchemePreference::noPreference},
        {QVariant::fromValue(uint(1)), ColorSchemePreference::dark},
        {QVariant::fromValue(uint(2)), ColorSchemePreference::light},
        {QVariant::fromValue(uint(7)), ColorSchemePreference::noPreference},
        {QVariant(QStringLiteral("dark")), ColorSchemePreference::noPreference},
        {QVariant(), ColorSchemePreference::noPreference},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PortalAppearanceSource::preferenceFromPortalValue(c.value), c.expected) << c.value.toString().toStdString();
}

TEST_F(PortalSettingsTest, ReadsInitialValuesAndFollowsChanges)
{
    // Set before the client exists, so the value arrives as the answer to a read and not as a
    // change.
    fake->setValue(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(uint(1)));
    auto portal = connectPortal();
    PortalAppearanceSource source(*portal);
    EXPECT_EQ(source.colorSchemePreference(), ColorSchemePreference::dark);

    QSignalSpy changed(&source, &AppearanceSource::changed);
    fake->change(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(uint(2)));
    ASSERT_TRUE(changed.wait(TestSupport::eventBoundMs));
    EXPECT_EQ(source.colorSchemePreference(), ColorSchemePreference::light);

    // A setting nobody follows changes nothing.
    QSignalSpy any(portal.get(), &DesktopSettingsPortal::settingChanged);
    // The change nobody follows is sent first and the followed one after it. Once the second has
    // arrived the first has had its turn, so a count of 1 shows it was dropped and is not merely
    // late.
    fake->change(appearance, QStringLiteral("accent-color"), QVariant::fromValue(uint(3)));
    fake->change(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(uint(1)));
    ASSERT_TRUE(changed.wait(TestSupport::eventBoundMs));
    ASSERT_EQ(any.count(), 1);
    EXPECT_EQ(any.at(0).at(1).toString(), QStringLiteral("color-scheme"));
}

TEST_F(PortalSettingsTest, AccessibilityFromPortalAndGnomeKeys)
{
    struct Case {
        const char *name;
        QList<std::tuple<QString, QString, QVariant>> values;
        bool reduceMotion;
        bool increaseContrast;
    };
    // enable-animations is inverted: false means reduced motion. The mistyped case holds a string
    // and an integer where booleans belong, and both must be ignored. Converting "false" to a
    // boolean would wrongly report reduced motion.
    const QList<Case> cases = {
        {"nothing set", {}, false, false},
        {"animations off", {{gnomeInterface, "enable-animations", false}}, true, false},
        {"animations on", {{gnomeInterface, "enable-animations", true}}, false, false},
        {"reduced motion", {{appearance, "reduced-motion", QVariant::fromValue(uint(1))}}, true, false},
        {"high contrast", {{gnomeA11y, "high-contrast", true}}, false, true},
        {"portal contrast", {{appearance, "contrast", QVariant::fromValue(uint(1))}}, false, true},
        {"mistyped values", {{gnomeInterface, "enable-animations", QStringLiteral("false")},
                             {gnomeA11y, "high-contrast", 1}}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old fake is destroyed before the new one is built, so two never exist at once, and a
        // fresh one keeps the values of the previous case out of this one.
        fake.reset();
        fake = std::make_unique<FakeSettingsPortal>();
        ASSERT_TRUE(fake->start());
        for (const auto &[ns, key, value] : c.values)
            fake->setValue(ns, key, value);
        auto portal = connectPortal();
        PortalAccessibilityPreferences preferences(*portal);
        EXPECT_EQ(preferences.reduceMotion(), c.reduceMotion);
        EXPECT_EQ(preferences.increaseContrast(), c.increaseContrast);
        EXPECT_FALSE(preferences.reduceTransparency());
    }
}

TEST_F(PortalSettingsTest, AccessibilityChangeSignal)
{
    // Nothing is seeded, so reduceMotion starts out false and the change below really flips it.
    auto portal = connectPortal();
    PortalAccessibilityPreferences preferences(*portal);
    QSignalSpy changed(&preferences, &AccessibilityPreferences::changed);
    fake->change(gnomeInterface, QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(changed.wait(TestSupport::eventBoundMs));
    EXPECT_TRUE(preferences.reduceMotion());
}

TEST(PortalSettingsWithoutPortal, MissingPortalReadsAsNoPreference)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    // Nobody owns the portal name on the private test bus.
    if (QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(
            QStringLiteral("org.freedesktop.portal.Desktop")))
        GTEST_SKIP() << "a portal would be started on this bus";
    // No fake runs here, so the reads end in errors. readsFinished has to come for failed reads
    // too, or a client on a desktop without a portal would wait forever.
    DesktopSettingsPortal portal(QDBusConnection::sessionBus());
    QSignalSpy finished(&portal, &DesktopSettingsPortal::readsFinished);
    ASSERT_TRUE(finished.wait(TestSupport::eventBoundMs));
    PortalAppearanceSource source(portal);
    EXPECT_EQ(source.colorSchemePreference(), ColorSchemePreference::noPreference);
}

} // namespace
