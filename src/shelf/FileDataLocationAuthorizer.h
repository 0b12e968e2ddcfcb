#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "core/settings/FileDataLocation.h"

class QDialog;
class QWidget;

// Asks the user, once, for the shelf folder in a modal folder chooser.
class FileDataLocationAuthorizer {
public:
    struct Outcome {
        enum class Kind { authorized, failed, cancelled };
        Kind kind = Kind::cancelled;
        FileDataLocation location;  // when authorized
        QString message;            // when failed: a user text

        static Outcome authorized(const FileDataLocation &l) { return {Kind::authorized, l, {}}; }
        static Outcome failed(const QString &m) { return {Kind::failed, {}, m}; }
        static Outcome cancelled() { return {}; }
    };

    // What the chooser looks like for a mode.
    struct PanelSettings {
        QString title;
        QString message;
        QString prompt;
        bool canCreateDirectories = false;
        QString initialDirectory;
    };
    static PanelSettings panelSettings(bool useDefault, const FileDataLocation &current,
                                       const std::optional<QString> &customMessage);

    // The chooser the user sees: the title on the window, the message as a
    // wrapped line above Qt's own folder dialog (a platform dialog would
    // drop it), the prompt on its accept button. Not shown yet; its result
    // is Accepted with the folder as the chooser's selected file.
    static QDialog *createFolderDialog(const PanelSettings &settings, bool elevated, QWidget *parent = nullptr);
    static constexpr const char *messageObjectName = "folderPromptMessage";
    static constexpr const char *chooserObjectName = "folderPromptChooser";

    // A folder chooser: answers the chosen folder, or nothing when the user
    // cancelled.
    using FolderChooser = std::function<std::optional<QString>(const PanelSettings &, bool elevated)>;

    // Runs `chooseFolder` (unset: the folder dialog above, modally), then
    // authorises the chosen folder off the main thread (waiting for it).
    // Stores nothing: the caller does.
    static Outcome prompt(bool useDefault, const FileDataLocation &current, bool elevatedWindowLevel,
                          const std::optional<QString> &customMessage = std::nullopt,
                          const FolderChooser &chooseFolder = {});
};
