/*
 * Runs one pointer drag over the files grid, from the first move to the drop on a folder, the send
 * cell or nothing. Each move either starts the drag or updates its one target, and moves far
 * enough outside the grid try to hand the file to a system drag. The release acts on the target,
 * then clears the drag state through the same reset that cancelling uses. A separate ignore flag
 * outlives that reset, so the rest of a rejected or handed-over gesture does nothing.
 */
#include "shelf/page/FilesGridDrag.h"

#include <QDir>
#include <QPointer>

#include "kit/grid/GridMotion.h"
#include "platform/SendToDevice.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/ExternalFileDragController.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesGridView.h"

FilesGridDrag::FilesGridDrag(FilesGridView &page) : m_page(page), m_cell(&page) {}

void FilesGridDrag::dragGestureChanged(const QPointF &start, const QPointF &location)
{
    ExternalFileDragController &external = m_page.externalDragController();
    if (m_page.previewFile() || external.isDragging() || m_ignoreCurrentGesture)
        return;
    FileDataProvider &provider = m_page.provider();
    const FilesGridGeometry &geometry = m_page.geometry();
    const QList<StagingFileItem> &files = provider.filteredFiles();
    if (!m_cell.isActive()) {
        // Cell 0 is the send cell, so file index 0 sits in cell 1 and file index i in cell i + 1.
        const std::optional<int> index = geometry.unclampedFileIndex(start);
        std::optional<QRectF> frame;
        if (index && *index >= 0 && *index < files.size())
            frame = geometry.cellFrame(*index + 1);
        // A press outside a file's own frame drags nothing. The flag keeps later moves of this
        // gesture from picking up a file on the way; the release clears it.
        if (!frame || !frame->contains(start)) {
            m_ignoreCurrentGesture = true;
            return;
        }
        const StagingFileItem file = files[*index];
        m_page.clearSearchFocus(true);
        m_sourceFile = file;
        // The preview holds its own images for the length of the drag. When none are loaded, both
        // are reset so that no earlier picture shows.
        if (file.artwork && file.artwork->isLoaded()) {
            m_previewIcon = file.artwork->icon();
            m_previewThumbnail = file.artwork->thumbnail();
        } else {
            m_previewIcon.reset();
            m_previewThumbnail.reset();
        }
        m_cell.begin(*frame, location);
        m_page.setSelection({file.id}, Animation::none());
        emit m_page.dragStateChanged();
    }
    if (!m_sourceFile)
        return;
    m_cell.follow(location, false);
    // If there is no directory access or the system drag does not start, control falls through to
    // the in-grid tracking, and the next move beyond the margin tries again.
    if (shouldStartExternalFileDrag(location)) {
        if (std::shared_ptr<FileDataAccess> access = provider.directoryAccess()) {
            if (external.startDragging(*m_sourceFile, access)) {
                // The system drag carries the file on; the rest of this
                // gesture is ignored until the drag ends (externalDragEnded).
                m_ignoreCurrentGesture = true;
                // This reset leaves the ignore flag set, which keeps further moves from starting a
                // second drag.
                cancelDrag();
                return;
            }
        }
    }
    // The send cell wins over folders: while the pointer is on it, a folder target is dropped, so
    // at most one of the two is set.
    const bool targeted = sendTargetFrame().contains(location);
    setSendTargeted(targeted);
    if (targeted) {
        if (m_moveToFolderTargetID)
            setMoveTarget(std::nullopt);
    } else {
        updateFolderMoveTarget(location);
    }
}

void FilesGridDrag::dragGestureEnded(const QPointF &location)
{
    const bool handle = m_cell.isActive() && !m_page.externalDragController().isDragging();
    // Copied because cancelDrag resets m_sourceFile while handleDragEnd still holds a reference to
    // the file.
    const std::optional<StagingFileItem> source = m_sourceFile;
    m_ignoreCurrentGesture = false;
    if (handle && source)
        handleDragEnd(*source, location);
    else
        cancelDrag();
}

void FilesGridDrag::externalDragEnded()
{
    // The system drag took the pointer's release: the gesture that started
    // it is over.
    m_ignoreCurrentGesture = false;
    cancelDrag();
    if (FilesGridArea *area = m_page.gridArea())
        area->endGesture();
}

void FilesGridDrag::handleDragEnd(const StagingFileItem &file, const QPointF &point)
{
    const QRectF sendFrame = sendTargetFrame();
    // The send frame is tested on its own, so a release on it counts even where it lies outside
    // the grid's frame.
    if (!m_cell.isActive() || (!m_page.geometry().frame().contains(point) && !sendFrame.contains(point))) {
        cancelDrag();
        return;
    }
    if (!m_isSendTargeted && !sendFrame.contains(point)) {
        // The target is worked out again at the release point; if nothing qualifies there, the
        // last highlighted folder still receives the file.
        std::optional<QString> target = folderMoveTarget(point, folderCandidate(point));
        if (!target)
            target = m_moveToFolderTargetID;
        if (target) {
            FileDataProvider &provider = m_page.provider();
            if (const std::optional<int> index = provider.filteredIndex(*target)) {
                const StagingFileItem folder = provider.filteredFiles().at(*index);
                // The result may arrive after the page is gone; the guarded pointer is then null
                // and the message is dropped.
                QPointer<FilesGridView> page(&m_page);
                provider.moveFile(file, folder, [page](FileOperationResult result) {
                    if (page && result.message)
                        page->setFileOperationError(*result.message);
                });
            }
        }
        cancelDrag();
        return;
    }
    if (m_page.m_hooks.sendToDevice)
        m_page.m_hooks.sendToDevice->send({file.url});
    cancelDrag();
}

void FilesGridDrag::cancelDrag()
{
    // Read before the resets below, so that the signal goes out only if there was something to
    // clear and repeated calls stay silent.
    const bool changed = m_cell.isActive() || m_sourceFile || m_moveToFolderTargetID || m_isSendTargeted;
    const bool hadTarget = m_moveToFolderTargetID.has_value();
    m_sourceFile.reset();
    m_moveToFolderTargetID.reset();
    // The folder that was the target loses its look with the reset.
    if (hadTarget && m_page.gridArea())
        m_page.gridArea()->moveTargetChanged(GridMotion::dragReorder());
    m_cell.end();
    m_previewIcon.reset();
    m_previewThumbnail.reset();
    m_isSendTargeted = false;
    if (changed)
        emit m_page.dragStateChanged();
}

// Unlike cancelDrag, this also lifts the ignore flag, so a following move can start a drag again.
void FilesGridDrag::cancelGesture()
{
    m_ignoreCurrentGesture = false;
    cancelDrag();
}

bool FilesGridDrag::shouldStartExternalFileDrag(const QPointF &p) const
{
    const QSizeF area = m_page.geometry().areaSize();
    const double w = area.width(), h = area.height();
    if (!(w > 0 && h > 0))
        return false;
    const double margin = FilesGridGeometry::dragOutMargin;
    // The top edge is left out: moving above the grid never starts a system drag. The comparisons
    // are strict, so in an area 400 wide, x must be greater than 400 plus the margin.
    return p.x() < -margin || p.x() > w + margin || p.y() > h + margin;
}

std::optional<StagingFileItem> FilesGridDrag::folderCandidate(const QPointF &point) const
{
    const FilesGridGeometry &geometry = m_page.geometry();
    const std::optional<int> index = geometry.unclampedFileIndex(point);
    const QList<StagingFileItem> &files = m_page.provider().filteredFiles();
    if (!index || *index < 0 || *index >= files.size())
        return std::nullopt;
    const StagingFileItem &entry = files[*index];
    const std::optional<QRectF> frame = geometry.cellFrame(*index + 1);
    if (canMove(m_sourceFile, entry) && frame && frame->contains(point))
        return entry;
    return std::nullopt;
}

std::optional<QString> FilesGridDrag::folderMoveTarget(const QPointF &point,
                                                       const std::optional<StagingFileItem> &candidate) const
{
    using G = FilesGridGeometry;
    // The current target is tried first, with its own insets, and keeps the drag while it holds
    // the point. Only then can the candidate take over, using the enter insets, so the two
    // thresholds can differ.
    if (m_moveToFolderTargetID) {
        const FileDataProvider &provider = m_page.provider();
        if (const std::optional<int> index = provider.filteredIndex(*m_moveToFolderTargetID)) {
            const StagingFileItem &current = provider.filteredFiles().at(*index);
            const std::optional<QRectF> frame = m_page.geometry().cellFrame(*index + 1);
            if (canMove(m_sourceFile, current) && frame
                && frame->adjusted(G::keepInsetX, G::keepInsetY, -G::keepInsetX, -G::keepInsetY).contains(point))
                return m_moveToFolderTargetID;
        }
    }
    if (candidate && canMove(m_sourceFile, *candidate)) {
        if (const std::optional<QRectF> frame = m_page.fileFrame(*candidate);
            frame && frame->adjusted(G::enterInsetX, G::enterInsetY, -G::enterInsetX, -G::enterInsetY).contains(point))
            return candidate->id;
    }
    return std::nullopt;
}

void FilesGridDrag::updateFolderMoveTarget(const QPointF &point)
{
    const std::optional<QString> target = folderMoveTarget(point, folderCandidate(point));
    // Signals and animation run only when the target changes, not on each move.
    if (target != m_moveToFolderTargetID)
        setMoveTarget(target);
}

void FilesGridDrag::setMoveTarget(const std::optional<QString> &id)
{
    m_moveToFolderTargetID = id;
    m_page.gridArea()->moveTargetChanged(GridMotion::dragReorder());
    emit m_page.dragStateChanged();
}

void FilesGridDrag::setSendTargeted(bool targeted)
{
    if (targeted == m_isSendTargeted)
        return;
    m_isSendTargeted = targeted;
    emit m_page.dragStateChanged();
}

// Without a source nothing can be moved, and a folder cannot go into itself or anything below it.
bool FilesGridDrag::canMove(const std::optional<StagingFileItem> &item, const StagingFileItem &folder)
{
    if (!item || !folder.isDirectory || item->id == folder.id)
        return false;
    if (!item->isDirectory)
        return true;
    const QString s = QDir::cleanPath(item->id), d = QDir::cleanPath(folder.id);
    // The added slash limits the match to whole path parts: moving /a/b into /a/b/c is refused,
    // while /a/bc is accepted.
    return !(d == s || d.startsWith(s + QLatin1Char('/')));
}

bool FilesGridDrag::shouldShowFloatingSendCell() const
{
    return m_cell.isActive() && !m_page.externalDragController().isDragging()
           && m_page.geometry().isInlineSendCellScrolledOut();
}

QRectF FilesGridDrag::sendTargetFrame() const
{
    if (shouldShowFloatingSendCell())
        return m_page.geometry().floatingSendFrame();
    // Without a frame for cell 0 this is an empty rectangle, which contains no point, so the send
    // cell cannot be hit.
    return m_page.geometry().cellFrame(0).value_or(QRectF());
}
