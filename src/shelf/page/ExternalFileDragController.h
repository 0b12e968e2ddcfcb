#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "shelf/StagingFileItem.h"

class DragDataServer;
class FileDataAccess;
class QMimeData;

// Runs system drags. A drag belongs to the starter, not to the widget it
// began on: that widget (the open island's page) may go while the drag runs,
// when the island closes behind the pointer. The real one is a QDrag; tests
// pass a recording double.
class FileDragStarter {
public:
    virtual ~FileDragStarter() = default;
    // Takes `data` and starts its drag once the event being handled is done
    // (the drag runs a loop of its own, which must not run inside the
    // handler of a widget that may be deleted meanwhile). `finished` is
    // called once, with the action the receiver took, when the drag ended
    // (also when it was refused or cancelled), and is dropped after.
    virtual void start(QMimeData *data, const QPixmap &picture, const QPoint &hotSpot,
                       std::function<void(Qt::DropAction)> finished) = 0;

    // The system's drag (a QDrag offering only the copy action). `dragData`
    // (not owned; may be null) serves each drag's data to receivers the
    // toolkit's drag leaves unanswered.
    static std::unique_ptr<FileDragStarter> create(DragDataServer *dragData = nullptr);
};

// Drags a shelf file out of the island into any other application, which
// receives a copy: the drag offers only the copy action, so no modifier key
// turns it into a move. The shelf folder stays open while the drag runs, and
// the page is told when a drag starts and ends. A running drag outlives the
// controller: it keeps the folder open and delivers its copy even when the
// page and its controller went meanwhile. Main thread only.
class ExternalFileDragController final : public QObject {
    Q_OBJECT
public:
    // The type that marks a drag out of the shelf; the island refuses drops
    // carrying it, so a shelf file is never imported again.
    static constexpr const char *internalFileDragType = "com.personal.solvarren.folder-file-url";
    static constexpr double dragImageSize = 44;

    // `starter` (not owned) runs the drags; null: no drag starts.
    explicit ExternalFileDragController(FileDragStarter *starter, QObject *parent = nullptr);
    ~ExternalFileDragController() override;

    QWidget *hostView() const { return m_hostView; }
    void setHostView(QWidget *view) { m_hostView = view; }
    bool isDragging() const { return m_isDragging; }
    bool holdsDirectoryAccess() const { return bool(m_directoryAccess); }

    // Told (true, name) when a drag starts and (false, nothing) when it ends.
    std::function<void(bool, std::optional<QString>)> onDragStateChanged;

    // Starts a drag of `item` from the host view; it runs on until the
    // receiver took it or it was cancelled. False (nothing happened) while
    // another drag runs, without a host view or without a starter.
    bool startDragging(const StagingFileItem &item, std::shared_ptr<FileDataAccess> access);

    // The file URL (text/uri-list), the path (text/plain) and the internal type carrying the id.
    static QMimeData *mimeData(const StagingFileItem &item);
    // The thumbnail, else the icon, stretched over a square of `size` points.
    static QImage dragImage(const StagingFileItem &item, double size, double devicePixelRatio = 1);

signals:
    void isDraggingChanged(bool dragging);

private:
    void endDrag();

    FileDragStarter *m_starter;
    QPointer<QWidget> m_hostView;
    bool m_isDragging = false;
    std::shared_ptr<FileDataAccess> m_directoryAccess;
};
