#pragma once

#include <QByteArray>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <optional>

#include "core/settings/SettingsEnums.h"

#include <QWidget>
enum class ColorScheme;

// Values handed down a widget tree (font preference, a forced colour scheme,
// the settings layout tier, …). An environment is attached to one widget and
// applies to it and everything below it; the nearest environment up the
// parent chain that holds a key decides. A widget with no environment above
// it reads the defaults.
//
// When a value changes, `valueChanged(key)` is emitted, and the host widget
// and every widget below it receive a `KitEnvironment::changeEventType()`
// event and repaint, so views that read the environment while drawing follow
// at once.
class KitEnvironment final : public QObject {
    Q_OBJECT
public:
    static constexpr const char *fontPreferenceKey = "appFontPreference";
    static constexpr const char *colorSchemeKey = "colorScheme";

    // The environment attached to `host`, created on first use.
    static KitEnvironment &of(QWidget *host);
    // The environment attached to `host` itself, or nullptr.
    static KitEnvironment *attachedTo(const QWidget *host);

    // The value of `key` for `widget`: the nearest environment up the parent
    // chain that holds it, else `fallback`.
    static QVariant value(const QWidget *widget, const QByteArray &key, const QVariant &fallback = {});

    // `appFontPreference` (default `system`).
    static AppFontPreference fontPreference(const QWidget *widget);
    // A colour scheme forced on a subtree (the island preview, renderings);
    // absent means "follow the theme".
    static std::optional<ColorScheme> colorSchemeOverride(const QWidget *widget);

    void setValue(const QByteArray &key, const QVariant &value);
    void clearValue(const QByteArray &key);
    bool contains(const QByteArray &key) const { return m_values.contains(key); }
    QVariant ownValue(const QByteArray &key) const { return m_values.value(key); }

    void setFontPreference(AppFontPreference preference);
    void setColorScheme(std::optional<ColorScheme> scheme);

    QWidget *host() const { return m_host; }

    // The event type sent to the subtree on a change.
    static QEvent::Type changeEventType();

signals:
    void valueChanged(const QByteArray &key);

private:
    explicit KitEnvironment(QWidget *host);
    void announce(const QByteArray &key);

    QPointer<QWidget> m_host;
    QHash<QByteArray, QVariant> m_values;
};
