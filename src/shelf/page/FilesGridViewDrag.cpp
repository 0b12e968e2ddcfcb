// The in-grid drag of the files page: moves into folders, the send cell and
// the hand-over to a drag out of the island.
#include "shelf/page/FilesGridView.h"

#include <QDir>
#include <QLineF>

#include "kit/grid/EdgeAutoScrollController.h"
#include "kit/grid/GridDragHelpers.h"
#include "kit/grid/GridRevealScheduler.h"
#include "platform/SendToDevice.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/ExternalFileDragController.h"
#include "shelf/page/FilesGridArea.h"

// Called for each move of a gesture. The first call decides from the start point whether a file is
// being dragged at all; if not, m_ignoreCurrentDragGesture silences the rest of the gesture until
// dragGestureEnded() clears it. Later calls move the preview, try the hand-over to an external
// drag and update the drop target.
void FilesGridView::dragGestureChanged(const QPointF &start, const QPointF &location)
{
    if (m_previewFile || m_dragController->isDragging() || m_ignoreCurrentDragGesture)
        return;
    const QList<StagingFileItem> &files = m_provider.filteredFiles();
    if (!m_isDraggingFile) {
        // The index is unclamped, so it may lie outside the list, and a point between cells may
        // still give one; the range and frame checks reject both. File i sits in cell i + 1, so
        // file 0 is looked up as cell 1.
        const std::optional<int> index = m_geometry.unclampedFileIndex(start);
        std::optional<QRectF> frame;
        if (index && *index >= 0 && *index < files.size())
            frame = m_geometry.cellFrame(*index + 1);
        if (!frame || !frame->contains(start)) {
            m_ignoreCurrentDragGesture = true;
            return;
        }
        // Taken by value, because focus, selection and signal calls follow before the function is
        // done with the entry.
        const StagingFileItem file = files[*index];
        clearSearchFocus(true);
        m_isDraggingFile = true;
        m_dragSourceFile = file;
        m_dragSourceFrame = *frame;
        if (file.artwork && file.artwork->isLoaded()) {
            m_dragPreviewIcon = file.artwork->icon();
            m_dragPreviewThumbnail = file.artwork->thumbnail();
        } else {
            m_dragPreviewIcon.reset();
            m_dragPreviewThumbnail.reset();
        }
        updateRenderedDragLocation(location, true);
        setSelection({file.id}, Animation::none());
        emit dragStateChanged();
    }
    if (!m_dragSourceFile)
        return;
    updateRenderedDragLocation(location, false);
    if (shouldStartExternalFileDrag(location)) {
        if (std::shared_ptr<FileDataAccess> access = m_provider.directoryAccess()) {
            const StagingFileItem source = *m_dragSourceFile;
            // startDragging() runs a nested event loop in which the page can be destroyed. No
            // member may be touched after it until this guard has been checked.
            QPointer<FilesGridView> self(this);
            if (m_dragController->startDragging(source, access)) {
                if (!self)
                    return;
                // The drag ran its nested loop to the end and swallowed the
                // release: this gesture is over.
                cancelDrag();
                // cancelDrag() leaves this flag alone, and no release will reach
                // dragGestureEnded() to clear it.
                m_ignoreCurrentDragGesture = false;
                m_gridArea->endGesture();
                return;
            }
        }
    }
    // The send cell wins over folders: entering it drops the folder target, so the two are not
    // highlighted together.
    const bool targeted = sendTargetFrame().contains(location);
    setSendTargeted(targeted);
    if (targeted) {
        if (m_moveToFolderTargetID)
            setMoveTarget(std::nullopt);
    } else {
        updateFolderMoveTarget(location);
    }
}

void FilesGridView::dragGestureEnded(const QPointF &location)
{
    const bool handle = m_isDraggingFile && !m_dragController->isDragging();
    // Copied, since handleDragEnd() takes the source by reference while cancelDrag() resets
    // m_dragSourceFile.
    const std::optional<StagingFileItem> source = m_dragSourceFile;
    m_ignoreCurrentDragGesture = false;
    if (handle && source)
        handleDragEnd(*source, location);
    else
        cancelDrag();
}

// Settles a drop as a send, a folder move or nothing. A point outside both the grid and the send
// cell counts as a cancel, and each path ends in cancelDrag().
void FilesGridView::handleDragEnd(const StagingFileItem &file, const QPointF &point)
{
    const QRectF sendFrame = sendTargetFrame();
    if (!m_isDraggingFile || (!m_geometry.frame().contains(point) && !sendFrame.contains(point))) {
        cancelDrag();
        return;
    }
    // Either the state of the last move or the release point itself is enough to make this a send.
    if (!m_isSendTargeted && !sendFrame.contains(point)) {
        // The target is worked out again at the release point. If that finds none, the folder
        // still highlighted from the last move takes the file.
        std::optional<QString> target = folderMoveTarget(point, folderCandidate(point));
        if (!target)
            target = m_moveToFolderTargetID;
        if (target) {
            // Only the id was kept, so the folder is looked up again; if the filter no longer
            // shows it, nothing is moved.
            if (const std::optional<int> index = m_provider.filteredIndex(*target)) {
                const StagingFileItem folder = m_provider.filteredFiles().at(*index);
                // The result may arrive after the page is gone, in which case the error message is
                // dropped.
                QPointer<FilesGridView> self(this);
                m_provider.moveFile(file, folder, [self](FileOperationResult result) {
                    if (self && result.message)
                        self->setFileOperationError(*result.message);
                });
            }
        }
        cancelDrag();
        return;
    }
    if (m_hooks.sendToDevice)
        m_hooks.sendToDevice->send({file.url});
    cancelDrag();
}

void FilesGridView::cancelDrag()
{
    // Read before the resets, so that a call without a running drag, such as the end of an ignored
    // gesture, emits nothing.
    const bool changed = m_isDraggingFile || m_dragSourceFile || m_moveToFolderTargetID || m_isSendTargeted;
    m_isDraggingFile = false;
    m_dragSourceFile.reset();
    m_moveToFolderTargetID.reset();
    m_previewPosition->setLocation(QPointF(0, 0));
    m_dragSourceFrame = QRectF();
    m_dragPreviewIcon.reset();
    m_dragPreviewThumbnail.reset();
    // Zero means "not rendered yet" to updateRenderedDragLocation(), which then lets the next
    // location through at once.
    m_lastDragLocationRenderTime = 0;
    m_isSendTargeted = false;
    if (changed)
        emit dragStateChanged();
}

void FilesGridView::cleanupTransientState()
{
    m_directoryTransition.cancel();
    m_reveal->cancel();
    m_ignoreCurrentDragGesture = false;
    cancelDrag();
    setPreviewFile(std::nullopt);
    m_isSearchFocused = false;
}

// Only the left, right and bottom edges lead out; a pointer above the grid stays in the in-grid
// drag. An area without a size never starts an external drag.
bool FilesGridView::shouldStartExternalFileDrag(const QPointF &p) const
{
    const double w = m_gridAreaSize.width(), h = m_gridAreaSize.height();
    if (!(w > 0 && h > 0))
        return false;
    const double margin = FilesGridGeometry::dragOutMargin;
    return p.x() < -margin || p.x() > w + margin || p.y() > h + margin;
}

std::optional<StagingFileItem> FilesGridView::folderCandidate(const QPointF &point) const
{
    const std::optional<int> index = m_geometry.unclampedFileIndex(point);
    const QList<StagingFileItem> &files = m_provider.filteredFiles();
    if (!index || *index < 0 || *index >= files.size())
        return std::nullopt;
    const StagingFileItem &entry = files[*index];
    const std::optional<QRectF> frame = m_geometry.cellFrame(*index + 1);
    if (canMove(m_dragSourceFile, entry) && frame && frame->contains(point))
        return entry;
    return std::nullopt;
}

// Gives the target some hold: the current folder is tested first with the keep insets, and another
// one can take over, by the enter insets, only once that test fails. This stops the highlight from
// flickering at cell borders.
std::optional<QString> FilesGridView::folderMoveTarget(const QPointF &point,
                                                       const std::optional<StagingFileItem> &candidate) const
{
    using G = FilesGridGeometry;
    if (m_moveToFolderTargetID) {
        if (const std::optional<int> index = m_provider.filteredIndex(*m_moveToFolderTargetID)) {
            const StagingFileItem &current = m_provider.filteredFiles().at(*index);
            const std::optional<QRectF> frame = m_geometry.cellFrame(*index + 1);
            if (canMove(m_dragSourceFile, current) && frame
                && frame->adjusted(G::keepInsetX, G::keepInsetY, -G::keepInsetX, -G::keepInsetY).contains(point))
                return m_moveToFolderTargetID;
        }
    }
    if (candidate && canMove(m_dragSourceFile, *candidate)) {
        if (const std::optional<QRectF> frame = fileFrame(*candidate);
            frame && frame->adjusted(G::enterInsetX, G::enterInsetY, -G::enterInsetX, -G::enterInsetY).contains(point))
            return candidate->id;
    }
    return std::nullopt;
}

void FilesGridView::updateFolderMoveTarget(const QPointF &point)
{
    const std::optional<QString> target = folderMoveTarget(point, folderCandidate(point));
    if (target != m_moveToFolderTargetID)
        setMoveTarget(target);
}

// Unlike setSendTargeted(), this does not compare with the old value, so callers check first to
// avoid a needless animation and signal.
void FilesGridView::setMoveTarget(const std::optional<QString> &id)
{
    m_moveToFolderTargetID = id;
    m_gridArea->moveTargetChanged(dragReorderAnimation());
    emit dragStateChanged();
}

void FilesGridView::setSendTargeted(bool targeted)
{
    if (targeted == m_isSendTargeted)
        return;
    m_isSendTargeted = targeted;
    emit dragStateChanged();
}

bool FilesGridView::canMove(const std::optional<StagingFileItem> &item, const StagingFileItem &folder)
{
    if (!item || !folder.isDirectory || item->id == folder.id)
        return false;
    if (!item->isDirectory)
        return true;
    // Ids are compared as paths to keep a folder out of itself and its own subfolders. The added
    // slash matters: moving "/a/b" into "/a/b/c" is refused, but "/a/bc" is allowed.
    const QString s = QDir::cleanPath(item->id), d = QDir::cleanPath(folder.id);
    return !(d == s || d.startsWith(s + QLatin1Char('/')));
}

// Limits preview updates to one per display frame unless the pointer jumps by 8 or more. At 60 Hz,
// a step of 3 after 5 ms is skipped and a step of 12 is not. Skipped points are not stored, so
// small steps add up against the last rendered location.
void FilesGridView::updateRenderedDragLocation(const QPointF &location, bool force)
{
    const double now = Scheduler::instance().now();
    const double d = QLineF(location, m_previewPosition->location()).length();
    if (!force && m_lastDragLocationRenderTime != 0
        && now - m_lastDragLocationRenderTime < 1.0 / DisplayRefreshTiming::currentRefreshRate() && d < 8)
        return;
    m_previewPosition->setLocation(location);
    m_lastDragLocationRenderTime = now;
}
