/*
 * Attaches keyed values to widgets and looks them up along the parent chain. An environment is a
 * child object of its host, and a dynamic property on the host points back to it, so a lookup
 * needs only the widget. Changes to the stored values end in announce(), which emits the signal
 * first and then sends the change event through the host's subtree.
 */
#include "kit/KitEnvironment.h"

#include <QCoreApplication>
#include <QWidget>

#include "kit/Theme.h"

namespace {
constexpr const char *hostProperty = "tarrowin.kitEnvironment";
}

KitEnvironment::KitEnvironment(QWidget *host) : QObject(host), m_host(host) {}

KitEnvironment &KitEnvironment::of(QWidget *host)
{
    Q_ASSERT(host);
    if (KitEnvironment *existing = attachedTo(host))
        return *existing;
    auto *environment = new KitEnvironment(host);
    // Stored as a plain QObject pointer, the type attachedTo() must ask for when it reads the
    // property back.
    host->setProperty(hostProperty, QVariant::fromValue<QObject *>(environment));
    return *environment;
}

KitEnvironment *KitEnvironment::attachedTo(const QWidget *host)
{
    if (!host)
        return nullptr;
    const QVariant stored = host->property(hostProperty);
    if (!stored.isValid())
        return nullptr;
    return qobject_cast<KitEnvironment *>(stored.value<QObject *>());
}

QVariant KitEnvironment::value(const QWidget *widget, const QByteArray &key, const QVariant &fallback)
{
    // The walk starts at the widget itself. An environment that lacks the key does not end it: a
    // row holding only a font preference still gets its colour scheme from the page above.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const KitEnvironment *environment = attachedTo(w); environment && environment->contains(key))
            return environment->ownValue(key);
    }
    return fallback;
}

AppFontPreference KitEnvironment::fontPreference(const QWidget *widget)
{
    const QVariant v = value(widget, fontPreferenceKey);
    return v.isValid() ? v.value<AppFontPreference>() : AppFontPreference::system;
}

std::optional<ColorScheme> KitEnvironment::colorSchemeOverride(const QWidget *widget)
{
    const QVariant v = value(widget, colorSchemeKey);
    if (!v.isValid())
        return std::nullopt;
    return v.value<ColorScheme>();
}

void KitEnvironment::setValue(const QByteArray &key, const QVariant &value)
{
    // Storing an equal value again is silent, but a first value is announced even if it equals the
    // default.
    const auto it = m_values.constFind(key);
    if (it != m_values.constEnd() && *it == value)
        return;
    m_values.insert(key, value);
    announce(key);
}

void KitEnvironment::clearValue(const QByteArray &key)
{
    if (m_values.remove(key) > 0)
        announce(key);
}

void KitEnvironment::setFontPreference(AppFontPreference preference)
{
    setValue(fontPreferenceKey, QVariant::fromValue(preference));
}

void KitEnvironment::setColorScheme(std::optional<ColorScheme> scheme)
{
    // No scheme removes the key instead of storing an empty value, so lookups go on to the
    // ancestors.
    if (scheme)
        setValue(colorSchemeKey, QVariant::fromValue(*scheme));
    else
        clearValue(colorSchemeKey);
}

QEvent::Type KitEnvironment::changeEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void KitEnvironment::announce(const QByteArray &key)
{
    emit valueChanged(key);
    if (!m_host)
        return;
    QList<QWidget *> subtree = m_host->findChildren<QWidget *>();
    subtree.prepend(m_host);
    // Handlers run synchronously and may delete widgets, so the list holds guarded pointers,
    // checked before the event and again before the repaint.
    for (const QPointer<QWidget> &w : QList<QPointer<QWidget>>(subtree.begin(), subtree.end())) {
        if (!w)
            continue;
        QEvent event(changeEventType());
        QCoreApplication::sendEvent(w, &event);
        if (w)
            w->update();
    }
}
