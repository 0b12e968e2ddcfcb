#pragma once

#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "core/settings/FileDataLocation.h"
#include "foundation/Animation.h"
#include "foundation/Scheduler.h"
#include "kit/grid/PageKeyCapture.h"
#include "platform/AlertPresenter.h"
#include "shelf/StagingFileItem.h"
#include "shelf/page/FilesGridGeometry.h"
#include "shelf/page/KeyRepeatWatch.h"

class AlertPresenter;
class AnimatedValue;
class ExternalFileDragController;
class FileDataAccess;
class FileDataProvider;
class FileDragStarter;
class FileOpener;
class FilePreviewOverlay;
class FilesAuthorizationCard;
class FilesErrorRow;
class FilesGridArea;
class FilesProgressView;
class FilesToolbar;
class FilesGridDrag;
class GridRevealScheduler;
class SendToDevice;

// The files tab of the open island: the shelf's current folder as a grid
// under a toolbar (breadcrumb, search, category and sort). It walks folders,
// selects, opens, previews (Space) and trashes files, moves them into
// folders by dragging, sends them to a device from the send cell and drags
// them out of the island as copies. Built by the expanded island each time
// its files tab shows; main thread only, every delay on the Scheduler.
class FilesGridView final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // A drag out of the island started (true, name) or ended (false).
        std::function<void(bool, std::optional<QString>)> onExternalDragStateChanged;
        // The authorisation card's buttons: true for the default folder.
        std::function<void(bool)> onRequestAuthorization;
        // The page takes (true) or gives back (false) the keyboard.
        std::function<void(bool)> onKeyboardCapture;
        // Where the send cell's drops go (null: nowhere).
        SendToDevice *sendToDevice = nullptr;
        // Opens a file in its application (null: nothing opens).
        FileOpener *fileOpener = nullptr;
        // Asks before trashing and reports failed file operations (null:
        // nothing is trashed and failures go unreported).
        AlertPresenter *alerts = nullptr;
        // Runs the drags of files out of the island (null: files are not
        // dragged out).
        FileDragStarter *fileDrags = nullptr;
    };

    enum class Content { authorization, main, progress };
    enum class Placeholder { none, emptySearch, emptyDirectory, showRemoved };

    // The breadcrumb's entries: the root, the menu of levels in between (two
    // or more levels down) and the current folder (below the root).
    struct Breadcrumb {
        bool rootActive = true;
        QList<FilePathSegment> menu;
        std::optional<FilePathSegment> current;
    };

    static constexpr double directorySwitchDelay = 0.12;

    static Animation selectionFeedbackAnimation();

    FilesGridView(FileDataProvider &provider, const FileDataLocation &location, bool acceptsKeyboard, Hooks hooks,
                  QWidget *parent = nullptr);
    ~FilesGridView() override;

    FileDataProvider &provider() const { return m_provider; }
    ExternalFileDragController &externalDragController() const { return *m_dragController; }
    GridRevealScheduler &revealScheduler() const { return *m_reveal; }
    const FilesGridGeometry &geometry() const { return m_geometry; }
    // The in-grid drag.
    FilesGridDrag &drag() const { return *m_drag; }

    // ---- inputs ----
    void setLocation(const FileDataLocation &location);
    void setAcceptsKeyboard(bool accepts);
    bool acceptsKeyboard() const { return m_acceptsKeyboard; }

    // ---- what shows ----
    Content content() const;
    Placeholder placeholder() const;
    bool showsErrorRow() const;
    double directoryContentOpacity() const;
    bool hasShownFileContent() const { return m_hasShownFileContent; }
    static Breadcrumb breadcrumb(const QList<FilePathSegment> &segments);
    static bool isCompactToolbar(double width) { return width < FilesGridGeometry::compactToolbarWidth; }
    // The breadcrumb's width in a toolbar `width` wide: never below 180.
    static double breadcrumbWidth(double width);

    // ---- navigation and filters ----
    void navigateToDirectory(const QString &path);
    // The same for a folder's URL (which carries a name that is not UTF-8).
    void navigateToDirectory(const QUrl &url);
    void clearFilters();
    bool isSearchFocused() const { return m_isSearchFocused; }
    // The search field took or lost the focus.
    void setSearchFocused(bool focused);
    void clearSearchFocus(bool resetCursor);

    // ---- selection, opening, Trash ----
    const QSet<QString> &selectedFileIDs() const { return m_selectedFileIDs; }
    void selectFile(const StagingFileItem &file);
    // A press on a cell: selects it unless a drag runs.
    void cellPressed(const StagingFileItem &file);
    // A right click on a cell: selects it unless a drag runs, leaving the
    // search field its keyboard focus (typing goes on there after the menu).
    void selectForMenu(const StagingFileItem &file);
    void cellDoubleClicked(const StagingFileItem &file);
    void openInWorkspace(const StagingFileItem &file);
    // Asks for confirmation (next turn), then trashes; a confirmed answer
    // is carried out, and a failure said, also when the page went away
    // while the question was up.
    void requestTrash(const StagingFileItem &file);
    void trashFile(const StagingFileItem &file);
    // The "文件操作失败" alert for `message`.
    static AlertContent fileOperationErrorAlert(const QString &message);
    void setRemovedFromList(const StagingFileItem &file, bool removed);
    std::optional<QString> fileOperationError() const { return m_fileOperationError; }
    void setFileOperationError(const QString &message);

    // ---- preview ----
    const std::optional<StagingFileItem> &previewFile() const { return m_previewFile; }
    void setPreviewFile(const std::optional<StagingFileItem> &file);
    // Space and Escape (Qt key codes) without modifiers; true when consumed.
    bool handlePreviewKey(int key, bool isAutoRepeat);
    // Keys are captured: the page accepts the keyboard and a file is
    // selected, the search field is focused or a preview is open.
    bool capturesKeys() const;

    // ---- grid geometry (grid-area coordinates) ----
    // The grid area reports its size and the grid's frame.
    void setGridGeometry(const QSizeF &areaSize, const QRectF &frame);
    std::optional<QRectF> fileFrame(const StagingFileItem &file) const;
    // Ends a drag, a pending folder switch, the reveal and the preview.
    void cleanupTransientState();

    // ---- parts ----
    FilesToolbar *toolbar() const { return m_toolbar; }
    FilesGridArea *gridArea() const { return m_gridArea; }
    FilesAuthorizationCard *authorizationCard() const { return m_authorization; }
    FilePreviewOverlay *previewOverlay() const { return m_previewOverlay; }
    QWidget *errorRow() const;
    QWidget *progressView() const;

signals:
    // Something the toolbar, grid or overlays draw changed.
    void stateChanged();
    void selectionChanged();
    void dragStateChanged();
    void previewFileChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class FilesGridDrag;

    void pageShown();
    void pageGone();
    void filteredFilesChanged();
    void currentDirectoryChanged();
    void loadingChanged();
    void setSelection(const QSet<QString> &ids, const Animation &animation);
    void updateCapture();
    void presentPendingError();
    // Trashes `file` (holding `access` when the provider let its own go); a
    // failure goes to `page` while it exists, else straight to `alerts`.
    static void trashFile(FileDataProvider &provider, const StagingFileItem &file, AlertPresenter *alerts,
                          QPointer<FilesGridView> page, std::shared_ptr<FileDataAccess> access = {});
    void layoutChildren();
    void syncContent();

    FileDataProvider &m_provider;
    FileDataLocation m_location;
    bool m_acceptsKeyboard = false;
    Hooks m_hooks;

    ExternalFileDragController *m_dragController;
    GridRevealScheduler *m_reveal;
    FilesGridGeometry m_geometry;
    std::unique_ptr<FilesGridDrag> m_drag;
    AnimatedValue *m_contentOpacity;

    std::optional<StagingFileItem> m_previewFile;
    QSet<QString> m_selectedFileIDs;
    bool m_hasShownFileContent = false;
    TaskSlot m_directoryTransition;
    TaskSlot m_opacityRestore;
    TaskSlot m_errorPresentation;
    std::optional<QString> m_fileOperationError;
    bool m_isSearchFocused = false;
    QStringList m_shownIDs;
    bool m_isShown = false;
    // A held Space opens the preview once: its repeats are told from new
    // presses by the key's own presses and releases.
    KeyRepeatWatch m_repeats;
    PageKeyCapture m_keys;

    FilesToolbar *m_toolbar = nullptr;
    FilesErrorRow *m_errorRow = nullptr;
    FilesGridArea *m_gridArea = nullptr;
    FilesAuthorizationCard *m_authorization = nullptr;
    FilesProgressView *m_progress = nullptr;
    FilePreviewOverlay *m_previewOverlay = nullptr;
};
