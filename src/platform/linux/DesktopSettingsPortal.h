#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QVariant>

#include "platform/AccessibilityPreferences.h"
#include "platform/AppearanceSource.h"

class QDBusPendingCallWatcher;
class QDBusVariant;

// The desktop settings portal (org.freedesktop.portal.Settings on the
// session bus): reads the handful of settings the interface follows and
// keeps them current through the portal's SettingChanged signal. Reads are
// asynchronous, so a missing or slow portal never blocks the main thread;
// until a value arrives (or when there is no portal) it reads as absent.
class DesktopSettingsPortal final : public QObject {
    Q_OBJECT
public:
    static constexpr const char *serviceName = "org.freedesktop.portal.Desktop";
    static constexpr const char *objectPath = "/org/freedesktop/portal/desktop";
    static constexpr const char *interfaceName = "org.freedesktop.portal.Settings";

    static constexpr const char *appearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char *gnomeInterfaceNamespace = "org.gnome.desktop.interface";
    static constexpr const char *gnomeAccessibilityNamespace = "org.gnome.desktop.a11y.interface";

    // Starts the reads on `bus` at once.
    explicit DesktopSettingsPortal(const QDBusConnection &bus, QObject *parent = nullptr);

    // The instance on the session bus, created on first use.
    static DesktopSettingsPortal &shared();

    // The last value seen for a followed setting; invalid when absent.
    QVariant value(const QString &nameSpace, const QString &key) const;
    // Reads every followed setting again.
    void refresh();
    // Number of reads still waiting for their reply.
    int pendingReads() const { return m_pendingReads; }

    // The settings followed, as (namespace, key) pairs.
    static QList<QPair<QString, QString>> followedSettings();

signals:
    void settingChanged(const QString &nameSpace, const QString &key, const QVariant &value);
    // Every read started by the last refresh() has been answered.
    void readsFinished();

private slots:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &nameSpace, const QString &key, quint64 generation);
    void store(const QString &nameSpace, const QString &key, const QVariant &value);
    static QString slotKey(const QString &nameSpace, const QString &key);

    QDBusConnection m_bus;
    QHash<QString, QVariant> m_values;
    quint64 m_generation = 0;
    int m_pendingReads = 0;
};

// Light or dark as the portal's "color-scheme" says (1 dark, 2 light,
// anything else no preference).
class PortalAppearanceSource final : public AppearanceSource {
    Q_OBJECT
public:
    explicit PortalAppearanceSource(DesktopSettingsPortal &portal, QObject *parent = nullptr);
    ColorSchemePreference colorSchemePreference() const override { return m_preference; }

    static ColorSchemePreference preferenceFromPortalValue(const QVariant &value);

private:
    void update();

    DesktopSettingsPortal &m_portal;
    ColorSchemePreference m_preference = ColorSchemePreference::noPreference;
};

// Reduce motion: the portal's "reduced-motion" is 1, or GNOME's
// "enable-animations" is false. Increased contrast: the portal's "contrast"
// is 1, or GNOME's accessibility "high-contrast" is true. Reduce
// transparency has no desktop-wide setting on Linux and stays off.
class PortalAccessibilityPreferences final : public AccessibilityPreferences {
    Q_OBJECT
public:
    explicit PortalAccessibilityPreferences(DesktopSettingsPortal &portal, QObject *parent = nullptr);

    bool reduceMotion() const override { return m_reduceMotion; }
    bool reduceTransparency() const override { return false; }
    bool increaseContrast() const override { return m_increaseContrast; }

private:
    void update();

    DesktopSettingsPortal &m_portal;
    bool m_reduceMotion = false;
    bool m_increaseContrast = false;
};
