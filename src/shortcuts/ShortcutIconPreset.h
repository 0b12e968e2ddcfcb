#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

class ShortcutIconPresetCenter;
class UserDefaults;

// The eight icons a shortcut can be drawn with: a symbol on a tinted badge.
enum class ShortcutIconPreset { bolt, sparkle, command, wand, layers, sliders, send, play };

namespace ShortcutIconPresets {
inline constexpr const char *storageKey = "settings.shortcuts.iconPresets.v1";

QList<ShortcutIconPreset> allCases();
QString rawValue(ShortcutIconPreset preset);
std::optional<ShortcutIconPreset> fromRawValue(const QString &raw);
QString symbolName(ShortcutIconPreset preset);
QColor color(ShortcutIconPreset preset);
QString title(ShortcutIconPreset preset);

// Stable per identifier: h = h * 31 + byte over the 16 bytes, index h mod 8.
ShortcutIconPreset defaultPreset(const QUuid &id);

// The user's choices. Not a dictionary, or any non-text key or value:
// empty. Otherwise entries whose key is not a UUID or whose value is not a
// preset are skipped.
QHash<QUuid, ShortcutIconPreset> loadSavedPresets(UserDefaults &defaults);
// The whole dictionary rewritten (upper-case identifiers), then `changes`
// posted. A stored value that did not read is copied aside into the data
// folder first.
void save(UserDefaults &defaults, const QHash<QUuid, ShortcutIconPreset> &presets,
          ShortcutIconPresetCenter &changes);
} // namespace ShortcutIconPresets

// The "tarrowin.shortcuts.iconPresetsDidChange" notification: the icon
// choices were saved. One goes with each shortcuts store, so the settings
// page that saves and the island card that draws the choices share it.
class ShortcutIconPresetCenter : public QObject {
    Q_OBJECT
public:
    static constexpr const char *notificationName = "tarrowin.shortcuts.iconPresetsDidChange";
    void post() { Q_EMIT iconPresetsDidChange(); }
Q_SIGNALS:
    void iconPresetsDidChange();
};

// Keeps a stored value that did not read: writes it once as
// "<name>.damaged-<time>.json" into the data folder before it is replaced.
// Empty when that failed: the value is then never replaced, and the user
// is told with the texts below.
namespace ShortcutsDamagedCopy {
QString keepAside(const QString &name, const QByteArray &bytes);
QString notSavedSummary();
QString notSavedDetail();
}
