/*
 * Mirrors a few desktop settings in a local table and derives the color scheme, motion and
 * contrast preferences from it. Values enter by two routes, the replies to refresh() and the
 * portal's change signal, and both end in store(), which emits settingChanged only for a real
 * difference. The two preference classes recompute on that signal and emit changed() only when
 * their own result differs. They hold a reference to the portal object, which therefore has to
 * outlive them.
 */
#include "platform/linux/DesktopSettingsPortal.h"

#include "platform/linux/DBusCalls.h"
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

// Older portals answer Read with the value wrapped in a second variant;
// unwrap every level.
QVariant unwrap(QVariant value)
{
    // Takes off at most four layers: a uint inside two variants comes out after two rounds. The
    // exact type test below stops at a value that could merely be converted to a variant.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth) {
        if (value.metaType() != QMetaType::fromType<QDBusVariant>())
            break;
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

std::optional<qlonglong> integerOf(const QVariant &value)
{
    // Accepts integer types only. A bool or a string such as "1" gives no value, so a setting of
    // an unexpected type counts as absent instead of being converted.
    switch (value.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

std::optional<bool> boolOf(const QVariant &value)
{
    // Strict for the same reason: an integer 0 must not pass for "animations off".
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    return std::nullopt;
}

} // namespace

DesktopSettingsPortal::DesktopSettingsPortal(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    // The slot's argument type must be known before QtDBus can match it.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing comes before the reads, so a change made while they are under way is still
    // reported.
    if (m_bus.isConnected()
        && !m_bus.connect(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                          QString::fromLatin1(interfaceName), QStringLiteral("SettingChanged"), this,
                          SLOT(onSettingChanged(QString, QString, QDBusVariant)))) {
        qWarning("Cannot follow the desktop settings portal's changes");
    }
    // On a disconnected bus this emits readsFinished before the constructor returns, when nobody
    // can be connected yet; pendingReads() is then 0.
    refresh();
}

DesktopSettingsPortal &DesktopSettingsPortal::shared()
{
    // Created once and not deleted, so the reference stays valid until the process ends.
    static DesktopSettingsPortal *portal = new DesktopSettingsPortal(QDBusConnection::sessionBus());
    return *portal;
}

QList<QPair<QString, QString>> DesktopSettingsPortal::followedSettings()
{
    return {
        {QString::fromLatin1(appearanceNamespace), QStringLiteral("color-scheme")},
        {QString::fromLatin1(appearanceNamespace), QStringLiteral("contrast")},
        {QString::fromLatin1(appearanceNamespace), QStringLiteral("reduced-motion")},
        {QString::fromLatin1(gnomeInterfaceNamespace), QStringLiteral("enable-animations")},
        {QString::fromLatin1(gnomeAccessibilityNamespace), QStringLiteral("high-contrast")},
    };
}

QString DesktopSettingsPortal::slotKey(const QString &nameSpace, const QString &key)
{
    // The separator keeps pairs apart: without it, "ab" with "c" and "a" with "bc" would share one
    // slot.
    return nameSpace + QLatin1Char('\n') + key;
}

QVariant DesktopSettingsPortal::value(const QString &nameSpace, const QString &key) const
{
    return m_values.value(slotKey(nameSpace, key));
}

void DesktopSettingsPortal::refresh()
{
    // Replies to an earlier refresh carry the old number and return before they touch the counter.
    // After two quick calls, the first five replies are ignored and only the second five count
    // down to 0.
    ++m_generation;
    m_pendingReads = 0;
    if (!m_bus.isConnected()) {
        emit readsFinished();
        return;
    }
    for (const auto &[nameSpace, key] : followedSettings())
        read(nameSpace, key, m_generation);
}

void DesktopSettingsPortal::read(const QString &nameSpace, const QString &key, quint64 generation)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName),
                                                       QString::fromLatin1(objectPath),
                                                       QString::fromLatin1(interfaceName), QStringLiteral("Read"));
    call << nameSpace << key;
    // Replies are delivered from the event loop, so refresh() has counted all its reads before the
    // first one is subtracted.
    ++m_pendingReads;
    DBusCalls::whenAnswered(m_bus, call, this, [this, nameSpace, key, generation](const QDBusMessage &reply) {
        if (generation != m_generation)
            return; // a newer refresh owns the values
        // An error removes nothing: a value stored by an earlier refresh or by a change signal
        // stays in the table.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            store(nameSpace, key, unwrap(reply.arguments().constFirst()));
        // An error (no portal, unknown key) leaves the value absent.
        if (--m_pendingReads == 0)
            emit readsFinished();
    });
}

void DesktopSettingsPortal::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    const auto followed = followedSettings();
    // The signal subscription is not limited to certain keys, so settings outside the followed
    // list are dropped here.
    if (!followed.contains(qMakePair(nameSpace, key)))
        return;
    store(nameSpace, key, unwrap(value.variant()));
}

void DesktopSettingsPortal::store(const QString &nameSpace, const QString &key, const QVariant &value)
{
    const QString slot = slotKey(nameSpace, key);
    const auto it = m_values.constFind(slot);
    // A first value is announced even if it equals a listener's default; a repeated one is silent.
    if (it != m_values.constEnd() && *it == value)
        return;
    // Stored before the signal, because the listeners' update() reads the table through value()
    // and not the signal's arguments.
    m_values.insert(slot, value);
    emit settingChanged(nameSpace, key, value);
}

// Appearance ---------------------------------------------------------------

PortalAppearanceSource::PortalAppearanceSource(DesktopSettingsPortal &portal, QObject *parent)
    : AppearanceSource(parent), m_portal(portal)
{
    // The signal covers every followed setting, so update() also runs for unrelated ones. The
    // direct call after it picks up values that arrived before this object existed.
    connect(&m_portal, &DesktopSettingsPortal::settingChanged, this, [this] { update(); });
    update();
}

ColorSchemePreference PortalAppearanceSource::preferenceFromPortalValue(const QVariant &value)
{
    // An absent setting is an invalid QVariant, which integerOf() rejects, so a missing portal
    // leads to no preference.
    const auto n = integerOf(value);
    if (!n)
        return ColorSchemePreference::noPreference;
    switch (*n) {
    case 1:
        return ColorSchemePreference::dark;
    case 2:
        return ColorSchemePreference::light;
    default:
        return ColorSchemePreference::noPreference;
    }
}

void PortalAppearanceSource::update()
{
    const auto preference = preferenceFromPortalValue(
        m_portal.value(QString::fromLatin1(DesktopSettingsPortal::appearanceNamespace), QStringLiteral("color-scheme")));
    // Filters out runs caused by other settings, such as a contrast change.
    if (preference == m_preference)
        return;
    m_preference = preference;
    emit changed();
}

// Accessibility ------------------------------------------------------------

PortalAccessibilityPreferences::PortalAccessibilityPreferences(DesktopSettingsPortal &portal, QObject *parent)
    : AccessibilityPreferences(parent), m_portal(portal)
{
    connect(&m_portal, &DesktopSettingsPortal::settingChanged, this, [this] { update(); });
    update();
}

void PortalAccessibilityPreferences::update()
{
    const QString appearance = QString::fromLatin1(DesktopSettingsPortal::appearanceNamespace);
    const auto reducedMotion = integerOf(m_portal.value(appearance, QStringLiteral("reduced-motion")));
    const auto animations = boolOf(m_portal.value(QString::fromLatin1(DesktopSettingsPortal::gnomeInterfaceNamespace),
                                                  QStringLiteral("enable-animations")));
    const auto contrast = integerOf(m_portal.value(appearance, QStringLiteral("contrast")));
    const auto highContrast = boolOf(m_portal.value(
        QString::fromLatin1(DesktopSettingsPortal::gnomeAccessibilityNamespace), QStringLiteral("high-contrast")));

    // Either source is enough: reduced-motion 0 with enable-animations false still reduces motion.
    // Testing that a value exists comes first, so a missing enable-animations is not taken for
    // false.
    const bool reduceMotion = (reducedMotion && *reducedMotion == 1) || (animations && !*animations);
    const bool increaseContrast = (contrast && *contrast == 1) || (highContrast && *highContrast);
    if (reduceMotion == m_reduceMotion && increaseContrast == m_increaseContrast)
        return;
    // Both results are set before the one signal, so a listener never sees a new value beside an
    // old one.
    m_reduceMotion = reduceMotion;
    m_increaseContrast = increaseContrast;
    emit changed();
}
