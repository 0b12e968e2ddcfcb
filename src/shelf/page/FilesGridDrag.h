#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

#include "kit/grid/GridCellDrag.h"
#include "shelf/StagingFileItem.h"

class FilesGridView;
class GridDragPreviewPosition;

// The in-grid drag of the files page: a file dragged onto a folder moves
// into it, onto the send cell goes to a device, and past the grid's edges
// becomes a drag out of the island (a copy). Owned by the page; every change
// of what it shows is announced by the page's `dragStateChanged`.
class FilesGridDrag {
public:
    explicit FilesGridDrag(FilesGridView &page);

    // The grid's drag gesture (from 4 points of movement on) and its end.
    void dragGestureChanged(const QPointF &start, const QPointF &location);
    void dragGestureEnded(const QPointF &location);
    void handleDragEnd(const StagingFileItem &file, const QPointF &point);
    void cancelDrag();
    // Ends the drag and forgets a gesture that started off the cells.
    void cancelGesture();
    // A drag out of the island ended: so did the gesture that began it.
    void externalDragEnded();

    bool shouldStartExternalFileDrag(const QPointF &point) const;
    std::optional<StagingFileItem> folderCandidate(const QPointF &point) const;
    std::optional<QString> folderMoveTarget(const QPointF &point, const std::optional<StagingFileItem> &candidate) const;
    static bool canMove(const std::optional<StagingFileItem> &item, const StagingFileItem &folder);
    bool shouldShowFloatingSendCell() const;
    // The rectangle a drag is tested against for the send cell.
    QRectF sendTargetFrame() const;

    bool isDraggingFile() const { return m_cell.isActive(); }
    const std::optional<StagingFileItem> &dragSourceFile() const { return m_sourceFile; }
    QRectF dragSourceFrame() const { return m_cell.sourceFrame(); }
    const std::optional<QString> &moveToFolderTargetID() const { return m_moveToFolderTargetID; }
    bool isSendTargeted() const { return m_isSendTargeted; }
    bool ignoresCurrentDragGesture() const { return m_ignoreCurrentGesture; }
    const std::optional<QImage> &dragPreviewIcon() const { return m_previewIcon; }
    const std::optional<QImage> &dragPreviewThumbnail() const { return m_previewThumbnail; }
    GridDragPreviewPosition &dragPreviewPosition() const { return m_cell.preview(); }

private:
    void updateFolderMoveTarget(const QPointF &point);
    void setMoveTarget(const std::optional<QString> &id);
    void setSendTargeted(bool targeted);

    FilesGridView &m_page;
    GridCellDrag m_cell;
    std::optional<StagingFileItem> m_sourceFile;
    std::optional<QString> m_moveToFolderTargetID;
    std::optional<QImage> m_previewIcon;
    std::optional<QImage> m_previewThumbnail;
    bool m_isSendTargeted = false;
    bool m_ignoreCurrentGesture = false;
};
