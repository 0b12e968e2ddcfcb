#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class AppDiagnosticStore;
class ApplicationOpener;
class UserDefaults;

// One application pinned to the quick-apps card: a desktop entry's path
// with the name and desktop-file ID taken once when it was added.
struct QuickAppItem {
    QUuid id;
    QString name;
    std::optional<QString> bundleIdentifier;
    QString applicationPath;
    int order = 0;

    bool operator==(const QuickAppItem &) const = default;
};

namespace QuickAppsCoding {
// The stored JSON array (identifiers upper case).
QByteArray encode(const QList<QuickAppItem> &items);
// Nothing when the bytes are not a JSON array of entries with every
// required key ("bundleIdentifier" may be missing or null).
std::optional<QList<QuickAppItem>> decode(const QByteArray &bytes);
} // namespace QuickAppsCoding

// The user's quick apps in display order, kept under "settings.quickApps".
// Every change writes the list at once. Existence is remembered only for
// paths that were found, so a reinstalled application becomes available
// again without a restart. The application keeps one, shared by the
// island's card and the settings page.
class QuickAppsStore final : public QObject {
    Q_OBJECT
public:
    static constexpr int maxCount = 18;
    static constexpr const char *storageKey = "settings.quickApps";

    // Reads the stored list. `diagnostics` null → AppDiagnosticStore::shared().
    explicit QuickAppsStore(UserDefaults &defaults, AppDiagnosticStore *diagnostics = nullptr,
                            QObject *parent = nullptr);

    const QList<QuickAppItem> &items() const { return m_items; }

    // Adds the desktop entry at `applicationPath` (resolved) when fewer than
    // min(18, max(1, capacity)) entries exist and it is not present yet.
    bool addApp(const QString &applicationPath, int capacity);
    void removeApp(const QUuid &id);
    void swapApp(const QUuid &id, int index);
    void clearAll();

    bool isAppAvailable(const QuickAppItem &item);
    // The entry's icon at 64 × 64 points (the generic one when it has none).
    QImage icon(const QuickAppItem &item);

    // Where unreadable stored data was copied (empty when none was).
    QString damagedCopyPath() const { return m_damagedCopy; }

signals:
    void itemsChanged();

private:
    void load();
    void save();
    void reorderAndSave();
    // Stored data that did not decode: copied aside at once (the
    // diagnostics say where); kept in `m_unreadable` while no copy exists.
    void keepUnreadableAside(const QByteArray &bytes);
    void keepDamagedAside();

    UserDefaults &m_defaults;
    AppDiagnosticStore *m_diagnostics;
    QList<QuickAppItem> m_items;
    QHash<QString, QImage> m_iconCache;
    QHash<QString, bool> m_availabilityCache; // found paths only
    std::optional<QByteArray> m_unreadable;   // stored bytes that did not decode, not yet copied aside
    QString m_damagedCopy;
    bool m_toldNotSaved = false;
};

// Opens a quick app through the platform's application opener.
namespace ApplicationLauncher {
// False (nothing started) when the entry file is gone, does not parse or
// its program is not installed; a start failure is then recorded under
// "快捷应用". True when the opener was asked; a failure it reports later
// is recorded the same way.
bool launch(ApplicationOpener &opener, const QuickAppItem &item, AppDiagnosticStore *diagnostics = nullptr);
} // namespace ApplicationLauncher
