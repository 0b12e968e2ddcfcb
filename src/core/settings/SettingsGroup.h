#pragma once

#include <QObject>

class UserDefaults;

// Base of the settings groups (GeneralSettings, IslandBehaviorSettings,
// MusicSettings, HomeSettings): one observable object per group of user
// settings on the main thread, each declared in its group's table (see
// SettingsTable.h).
//
// Each stored setting is read once at construction (a missing, mistyped or
// unrecognised value gives its default; a few values are limited) and written
// back under its own "settings." key on every assignment, changed or not.
// Every assignment emits the setting's own `…Changed(value)` signal and then
// `changed()`.
class SettingsGroup : public QObject {
    Q_OBJECT
public:
    UserDefaults &defaults() const { return m_defaults; }

Q_SIGNALS:
    // After every assignment of any setting of the group (after its own signal).
    void changed();

protected:
    explicit SettingsGroup(UserDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults) {}

private:
    UserDefaults &m_defaults;
};
