/*
 * Keeps the state of the island's cards in memory, so a getter costs no lookup in the defaults.
 * Each setting has the same four parts: a member, an inline getter, a setter and a change signal
 * with the new value. A private table binds these parts to a key and a default, and SettingsTable
 * works from it. Callers should go through the setters, since writing a member directly tells no
 * listener. IslandSettings owns one such group and passes its general `changed` signal on.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/settings/FileDataLocation.h"
#include "core/settings/SettingsEnums.h"
#include "core/settings/SettingsGroup.h"
#include "core/settings/SettingsHomeSideIcon.h"

// The island's cards and their order, the compact island's side icons and
// the folders the cards use (see SettingsGroup for loading, storing and
// signals). `fileDataLocation` is stored as a dictionary. The three
// settings-page triggers are values for this run, never stored.
class HomeSettings final : public SettingsGroup {
    Q_OBJECT
public:
    explicit HomeSettings(UserDefaults &defaults, QObject *parent = nullptr);

    // The eight show switches match the eight values of IslandPanelModule one to one, so a new
    // card needs an enum value with its text as well as a switch here. Whether a card shows is
    // kept apart from its place in `moduleOrder`.
    bool showWeatherModule() const { return m_showWeatherModule; }
    void setShowWeatherModule(bool value);
    bool showTodoModule() const { return m_showTodoModule; }
    void setShowTodoModule(bool value);
    bool showMediaModule() const { return m_showMediaModule; }
    void setShowMediaModule(bool value);
    bool showQuickAppsModule() const { return m_showQuickAppsModule; }
    void setShowQuickAppsModule(bool value);
    QuickAppsColumnCount quickAppsColumnCount() const { return m_quickAppsColumnCount; }
    void setQuickAppsColumnCount(QuickAppsColumnCount value);
    bool showShortcutsModule() const { return m_showShortcutsModule; }
    void setShowShortcutsModule(bool value);
    bool showImageCardModule() const { return m_showImageCardModule; }
    void setShowImageCardModule(bool value);
    bool showDeviceInfoModule() const { return m_showDeviceInfoModule; }
    void setShowDeviceInfoModule(bool value);
    bool showMirrorModule() const { return m_showMirrorModule; }
    void setShowMirrorModule(bool value);
    // Returns a reference to the member, not a copy. It follows later assignments and ends with
    // this object, so a caller that needs the old path after calling the setter must copy it
    // first.
    const QString &imageCardPath() const { return m_imageCardPath; }
    void setImageCardPath(const QString &value);
    const QByteArray &imageCardBookmarkData() const { return m_imageCardBookmarkData; }
    void setImageCardBookmarkData(const QByteArray &value);
    const FileDataLocation &fileDataLocation() const { return m_fileDataLocation; }
    void setFileDataLocation(const FileDataLocation &value);
    // Holds the raw texts of IslandPanelModule, such as "weather" or "quickApps", first card
    // first. A plain string list can also carry duplicates or texts that match no card, so a
    // reader has to allow for both.
    const QStringList &moduleOrder() const { return m_moduleOrder; }
    void setModuleOrder(const QStringList &value);
    SettingsHomeSideIcon compactLeftSideIcon() const { return m_compactLeftSideIcon; }
    void setCompactLeftSideIcon(SettingsHomeSideIcon value);
    SettingsHomeSideIcon compactRightSideIcon() const { return m_compactRightSideIcon; }
    void setCompactRightSideIcon(SettingsHomeSideIcon value);
    bool quickAppsSettingsTrigger() const { return m_quickAppsSettingsTrigger; }
    void setQuickAppsSettingsTrigger(bool value);
    bool shortcutsSettingsTrigger() const { return m_shortcutsSettingsTrigger; }
    void setShortcutsSettingsTrigger(bool value);
    bool clipboardSettingsTrigger() const { return m_clipboardSettingsTrigger; }
    void setClipboardSettingsTrigger(bool value);

    // Writes every stored setting of the group into `out`.
    void storeAll(UserDefaults &out) const;

Q_SIGNALS:
    void showWeatherModuleChanged(bool value);
    void showTodoModuleChanged(bool value);
    void showMediaModuleChanged(bool value);
    void showQuickAppsModuleChanged(bool value);
    void quickAppsColumnCountChanged(QuickAppsColumnCount value);
    void showShortcutsModuleChanged(bool value);
    void showImageCardModuleChanged(bool value);
    void showDeviceInfoModuleChanged(bool value);
    void showMirrorModuleChanged(bool value);
    void imageCardPathChanged(const QString &value);
    void imageCardBookmarkDataChanged(const QByteArray &value);
    void fileDataLocationChanged(const FileDataLocation &value);
    void moduleOrderChanged(const QStringList &value);
    void compactLeftSideIconChanged(SettingsHomeSideIcon value);
    void compactRightSideIconChanged(SettingsHomeSideIcon value);
    void quickAppsSettingsTriggerChanged(bool value);
    void shortcutsSettingsTriggerChanged(bool value);
    void clipboardSettingsTriggerChanged(bool value);

private:
    // Lets SettingsTable call the private `table()`, and so reach the members through the pointers
    // in its rows.
    friend struct SettingsTable;
    // The return type is deduced, so the function can be used only after its definition has been
    // seen. That ties its callers to the one source file that defines it, below the definition.
    static const auto &table();

    // The empty braces only keep the plain members from starting out indeterminate. They are not
    // the settings' defaults, which belong in the table.
    bool m_showWeatherModule{};
    bool m_showTodoModule{};
    bool m_showMediaModule{};
    bool m_showQuickAppsModule{};
    QuickAppsColumnCount m_quickAppsColumnCount{};
    bool m_showShortcutsModule{};
    bool m_showImageCardModule{};
    bool m_showDeviceInfoModule{};
    bool m_showMirrorModule{};
    QString m_imageCardPath;
    QByteArray m_imageCardBookmarkData;
    FileDataLocation m_fileDataLocation;
    QStringList m_moduleOrder;
    SettingsHomeSideIcon m_compactLeftSideIcon{};
    SettingsHomeSideIcon m_compactRightSideIcon{};
    bool m_quickAppsSettingsTrigger{};
    bool m_shortcutsSettingsTrigger{};
    bool m_clipboardSettingsTrigger{};
};
