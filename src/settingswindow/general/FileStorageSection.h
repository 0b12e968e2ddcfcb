#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "shelf/FileDataLocationAuthorizer.h"

class AppButton;
class IslandSettings;
class KitTextLabel;
class SettingsActionRow;
class SettingsDirectoryAction;
class SettingsDirectoryRow;
class SettingsSectionCard;

// The general page's file storage card: the shelf folder, a chooser for any
// folder, authorising the default folder, and showing the folder in the
// file manager. While a choice runs the buttons are disabled and further
// choices and reveals are ignored; the last failure shows under the rows
// until the next choice or reveal starts.
class FileStorageSection final : public QWidget {
    Q_OBJECT
public:
    // `chooseFolder`: the folder chooser the choices open (unset: the
    // folder dialog).
    explicit FileStorageSection(IslandSettings &settings, FileDataLocationAuthorizer::FolderChooser chooseFolder = {},
                                QWidget *parent = nullptr);

    SettingsSectionCard *card() const { return m_card; }
    bool isSavingFileLocation() const { return m_isSaving; }
    std::optional<QString> fileLocationError() const { return m_error; }

    // Runs the folder chooser (default mode: authorise Documents/Tarrowin/
    // FileData) and stores an authorised result.
    void selectFileDataFolder(bool useDefault);
    // Opens the storage folder off the main thread (creating it when it was
    // deleted), then shows it in the file manager.
    void revealFileDataFolder();

    // The name the directory row shows for a folder path: its last
    // component, also when the path ends in "/" ("/" for the root).
    static QString folderName(const QString &path);

    AppButton *defaultButton() const { return m_defaultButton; }
    SettingsDirectoryAction *revealAction() const { return m_reveal; }
    SettingsActionRow *chooseRow() const { return m_chooseRow; }
    SettingsDirectoryRow *directoryRow() const { return m_directory; }
    KitTextLabel *warningLabel() const { return m_warning; }
    KitTextLabel *errorLabel() const { return m_errorLabel; }

signals:
    // A reveal finished: shown (true) or failed (false).
    void revealFinished(bool shown);

private:
    void refresh();
    void setError(const std::optional<QString> &error);

    IslandSettings &m_settings;
    FileDataLocationAuthorizer::FolderChooser m_chooseFolder;
    SettingsSectionCard *m_card = nullptr;
    SettingsActionRow *m_chooseRow = nullptr;
    SettingsDirectoryRow *m_directory = nullptr;
    QWidget *m_directoryHolder = nullptr;
    AppButton *m_defaultButton = nullptr;
    SettingsDirectoryAction *m_reveal = nullptr;
    KitTextLabel *m_warning = nullptr;
    KitTextLabel *m_errorLabel = nullptr;
    bool m_isSaving = false;
    std::optional<QString> m_error;
};
