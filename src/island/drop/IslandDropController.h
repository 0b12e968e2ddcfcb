#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

#include "core/settings/FileDataLocation.h"
#include "foundation/Scheduler.h"
#include "island/geometry/IslandFileDropLayout.h"
#include "shelf/FileDataLocationAuthorizer.h"
#include "shelf/FileImportResult.h"

class DragSessionMonitor;
class IslandPointerHost;
class IslandPointerTracker;
class IslandViewModel;
class SendToDevice;
class QWidget;

// One drag event over the island panel.
struct IslandDragEvent {
    // The drag's MIME types.
    QStringList formats;
    // Reads the dragged URLs (may ask the drag source; read once per drag).
    std::function<QList<QUrl>()> readUrls;
    // Where the drag is, in the panel's own coordinates (origin top-left, y down).
    QPointF position;
};

// The island as a drop target for files dragged from other applications.
// A drag that reaches the collapsed capsule (or comes within 24 below and
// 12 beside it), or the open island on any page but the files page, opens
// the file-drop chooser with its two targets: copy into the shelf
// ("staging") or send to a device; releasing over a target performs it,
// anywhere else cancels. On the open files page, files dropped below the
// page's top band go straight into the shelf. Drags that carry the file
// grid's own type are refused, and only local files are taken.
//
// Drags come from Qt's drag-and-drop events on the panel's window (see
// `attachDropSurface()`); the drag sessions (their number and their end
// anywhere, which X11 does not report) from the DragSessionMonitor. A drop
// lands where the button came up, not at the last position its source
// sent (a busy source drops without the moves just before the release). While a
// drag is in progress the panel takes drops over the activation rectangle
// (`dragInputRect()`), not only over the island's outline.
//
// The import runs off the main thread and reports on the main thread: the
// files page is refreshed, files already in the shelf get an alert, copy
// failures a banner. Without an authorised shelf folder the folder prompt
// comes first; cancelling it imports nothing. A drop that needs the prompt
// while another alert or prompt is up waits until that one closed.
//
// Main thread only.
class IslandDropController : public QObject {
    Q_OBJECT
public:
    // What the drop handling reaches outside the island.
    struct Environment {
        // Runs ShelfImport::importFilesToStaging off the main thread
        // and calls `done` on the main thread (unless this object is gone).
        std::function<void(const QList<QUrl> &, const FileDataLocation &, QObject *context,
                           std::function<void(const FileImportResult &)> done)>
            importFiles;
        // The modal shelf-folder prompt (unset: FileDataLocationAuthorizer's
        // with `chooseFolder`).
        std::function<FileDataLocationAuthorizer::Outcome(bool useDefault, const FileDataLocation &current,
                                                          bool elevated, const std::optional<QString> &message)>
            promptAuthorization;
        // The folder chooser of that prompt (unset: the folder dialog).
        FileDataLocationAuthorizer::FolderChooser chooseFolder;
        // Shows an in-app banner (title, message); the island passes its
        // banners' (empty: none is shown).
        std::function<void(const QString &, const QString &)> showBanner;
        // The send target (the application's; null: drops on it go nowhere).
        SendToDevice *sendToDevice = nullptr;
    };

    IslandDropController(IslandPointerHost &host, IslandPointerTracker &tracker, DragSessionMonitor &drags,
                         Environment environment, QObject *parent = nullptr);
    ~IslandDropController() override;

    // Subscribes to the chooser's visibility (at once) and to the view
    // model's folder-authorisation requests (a later turn).
    void observe();
    // Takes Qt's drag-and-drop events of `surface`, the panel's window.
    void attachDropSurface(QWidget *surface);

    // ---- the drop target (panel coordinates) --------------------------------------
    // Entered or moved: whether the drag is accepted (a copy).
    bool updateFileDrop(const IslandDragEvent &event);
    // The drag left the panel; `screenPoint` (island coordinates) where, if known.
    void draggingExited(std::optional<QPointF> screenPoint = std::nullopt);
    // The drag ended anywhere.
    void draggingEnded();
    // Released over the panel: whether the drop was taken.
    bool performDragOperation(const IslandDragEvent &event);
    std::optional<IslandFileDropTarget> fileDropTarget(QPointF p);
    void finishExternalFileDragSession(bool notifyInteractionEnded);

    bool isFileDropActive() const { return m_isFileDropActive; }
    bool hasNotifiedExternalDragSession() const { return m_hasNotifiedExternalDragSession; }
    bool isExitPending() const { return m_exit.isPending(); }
    std::optional<QString> activePreviewName() const { return m_previewName; }
    // The shell drawn at the top of the panel: the chooser's 560 × 176 while
    // it shows, else the selected tab's content size.
    QSizeF expandedShellSize() const { return m_expandedShellSize; }
    void setExpandedShellSize(QSizeF size) { m_expandedShellSize = size; }

    // The text of the dragged items: one item's name, else "<n> 个项目".
    static std::optional<QString> previewName(const QList<QUrl> &urls);
    // The local files among `urls`, in order.
    static QList<QUrl> fileURLs(const QList<QUrl> &urls);
    static constexpr const char *internalFileDragType = "com.personal.solvarren.folder-file-url";

    // ---- the window controller's side ------------------------------------------------
    // Island coordinates.
    QRectF fileDropActivationRect();
    // While a drag is in progress: the activation rectangle in the panel's
    // own coordinates (the panel takes drops there).
    std::optional<QRectF> dragInputRect();
    // The files page takes drops below this band (open island, files tab,
    // chooser hidden).
    std::optional<double> filePageImportTopInset();
    void setPanelFrameForFileDropChooser(bool display);
    // The drop handler: performs `target` with `urls`.
    bool handleFileDrop(const QList<QUrl> &urls, std::optional<IslandFileDropTarget> target, bool filePageImport);
    // Copies `urls` into the shelf (asking for the folder first when needed).
    void handleStagingFileDrop(const QList<QUrl> &urls);
    // The modal folder prompt; the chosen location is stored and answered.
    // Nothing when cancelled or failed (failure: a banner), and nothing at
    // once while another alert or prompt is up.
    std::optional<FileDataLocation> presentFileDataAuthorization(bool useDefault,
                                                                 const std::optional<QString> &customMessage);
    // The chooser was shown or hidden.
    void fileDropChooserVisibilityDidChange(bool visible);
    // The island was switched off.
    void resetForIslandDisabled();

    // Drops waiting for an alert or prompt to close.
    qsizetype waitingDropCount() const { return m_waitingDrops.size(); }

    static constexpr double exitDelay = 0.6;
    // After a drag ended anywhere, the wait for its drop to arrive.
    static constexpr double endedGrace = 0.3;

private:
    struct Payload {
        QList<QUrl> urls;
        std::optional<QString> previewName;
    };
    Payload externalFileDragPayload(const IslandDragEvent &event);
    static bool isInternal(const IslandDragEvent &event);
    void scheduleFileDropExit();
    void clearUnacceptedExternalDragPayloadIfNeeded();
    void notifySessionIfNeeded();
    void setFileDropActive(bool active);
    // Ends the drop state and forgets the drag's payload and session.
    void clearDragSession();
    void fileDragChanged(bool active, std::optional<IslandFileDropTarget> target, std::optional<QString> name);
    QRectF panelBounds();
    QRectF localRect(const QRectF &islandRect);
    QPointF islandPoint(QPointF panelPoint);
    QPointF panelPoint(QPointF islandPoint);
    // Where a drop lands, in the panel's coordinates.
    QPointF dropPoint(const IslandDragEvent &event);
    void importIntoShelf(const QList<QUrl> &urls, const FileDataLocation &location, bool mayAskAgain);
    void finishImport(const FileImportResult &result);
    void resumeWaitingDrops();
    bool eventFilter(QObject *watched, QEvent *event) override;

    IslandPointerHost &m_host;
    IslandPointerTracker &m_tracker;
    DragSessionMonitor &m_drags;
    Environment m_env;
    QWidget *m_surface = nullptr;

    QSizeF m_expandedShellSize{900, 260};
    bool m_isFileDropActive = false;
    bool m_hasNotifiedExternalDragSession = false;
    std::optional<quint64> m_sequenceNumber;
    QList<QUrl> m_urls;
    std::optional<QString> m_previewName;
    // Where the pointer was when the drag over the island ended (island
    // coordinates), until its drop arrives.
    std::optional<QPointF> m_releasePoint;
    bool m_currentDragIsInternal = false;
    TaskSlot m_exit;
    TaskSlot m_ended;
    TaskSlot m_resume;
    std::optional<bool> m_lastChooserVisible;
    QList<QList<QUrl>> m_waitingDrops;
    bool m_observing = false;
};
