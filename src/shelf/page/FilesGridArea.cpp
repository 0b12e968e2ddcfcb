/*
 * Paints the shelf's scrolling grid of files and turns pointer input into calls on the page and
 * its drag. The current listing is kept with an index from id to position, while cells exist just
 * for files within about a row of the viewport and are built and dropped as the view scrolls.
 * Cells hold animated values that request a repaint when they change, and painting reads whatever
 * those values are at that moment. Their places are kept in content coordinates, with the scroll
 * offset subtracted on drawing. Slots come from the page's geometry, so after a resize or scroll
 * the geometry is reported first and cells are placed or built afterwards.
 */
#include "shelf/page/FilesGridArea.h"

#include <QVariantMap>

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>

#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/DestructiveMenuItems.h"
#include "kit/SymbolRegistry.h"
#include "kit/TextLayoutCache.h"
#include "kit/grid/GridDragHelpers.h"
#include "kit/grid/GridMotion.h"
#include "kit/grid/GridRevealScheduler.h"
#include "platform/SendToDevice.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/ExternalFileDragController.h"
#include "shelf/page/FilesGridDrag.h"
#include "shelf/page/FilesGridView.h"
#include "shelf/page/FilesPageStates.h"

namespace {
using G = FilesGridGeometry;
// Side of a file's picture in logical units; at a device pixel ratio of 2 its pixmap is 88 pixels
// wide.
constexpr double pictureSize = 44;

QFont nameFont()
{
    return AppFonts::font(11, QFont::Normal);
}
} // namespace

// The cells' name font, its metrics for eliding and its line height on the
// painter's device, taken once per frame.
struct FilesGridArea::NameStyle {
    explicit NameStyle(QPaintDevice *device)
        : lineHeight(QFontMetricsF(font, device).height())
    {
    }
    // Declared first because members are initialised in declaration order, and both the metrics
    // and the line height are built from this font.
    QFont font = nameFont();
    QFontMetricsF metrics{font};
    double lineHeight;
};

// Drawing state of one file near the viewport. makeCell creates it and dropCell deletes it; the
// animated values are children of m_cellValues, so deleting the struct alone would leave them
// behind.
struct FilesGridArea::Cell {
    StagingFileItem item;
    // x and y are the top-left corner in content coordinates, so scrolling does not change them.
    AnimatedValue *x = nullptr;
    AnimatedValue *y = nullptr;
    AnimatedValue *reveal = nullptr;
    AnimatedValue *selection = nullptr;
    AnimatedValue *folder = nullptr;
    QPixmap picture;
    // The pixel ratio the picture was made for; 0 marks the picture stale, and the next paint
    // rebuilds it.
    double pictureDpr = 0;
    // Empty means the name has to be shortened again at the next paint.
    QString elidedName;
    // The name laid out once, drawn every frame.
    TextLayoutCache nameLayout;
    std::optional<ImageRequestToken> artworkRequest;
    // Kept so that the old artwork can be disconnected when a listing brings another one for the
    // same file.
    QMetaObject::Connection artworkChanged;
};

FilesGridArea::FilesGridArea(FilesGridView &page, QWidget *parent)
    : PaintedGridArea(parent)
    , m_page(page)
    , m_cellValues(new QObject(this))
    , m_placeholder(new FilesPlaceholderView(page, viewport()))
    , m_sendTarget(new AnimatedValue(0, this))
    , m_floatingSend(new AnimatedValue(0, this))
    , m_dragPresence(new AnimatedValue(0, this))
{
    setObjectName(QStringLiteral("FilesGridArea"));
    m_placeholder->hide();
    for (AnimatedValue *v : {m_sendTarget, m_floatingSend, m_dragPresence})
        connect(v, &AnimatedValue::changed, viewport(), [this] { viewport()->update(); });
    connect(&m_page.drag().dragPreviewPosition(), &GridDragPreviewPosition::locationChanged, viewport(),
            [this] { viewport()->update(); });
    connect(&m_page, &FilesGridView::dragStateChanged, this, [this] {
        m_sendTarget->set(m_page.drag().isSendTargeted() ? 1 : 0, Animation::easeOut(0.18));
        m_floatingSend->set(m_page.drag().shouldShowFloatingSendCell() ? 1 : 0, Animation::easeOut(0.16));
        // The presence aims at 1 only while a drag is running and its source file is known.
        m_dragPresence->set(m_page.drag().isDraggingFile() && m_page.drag().dragSourceFile() ? 1 : 0, Animation::easeOut(0.1));
        if (const auto &source = m_page.drag().dragSourceFile()) {
            // A source without a frame in the grid falls back to the frame the drag recorded for
            // it.
            const QRectF g = m_page.fileFrame(*source).value_or(m_page.drag().dragSourceFrame());
            // A new source gets its picture made once and its ghost placed at once; later changes
            // in the same drag only glide the ghost to the source's new slot.
            if (m_dragPictureID != source->id) {
                m_dragPictureID = source->id;
                m_dragPicture = pictureFor(m_page.drag().dragPreviewThumbnail(), m_page.drag().dragPreviewIcon().value_or(QImage()),
                                           viewport()->devicePixelRatioF());
                placeGhost(g.topLeft());
            } else {
                moveGhost(g.topLeft(), GridMotion::dragReorder());
            }
        } else {
            // With the id forgotten, dragging the same file again makes a fresh picture and places
            // the ghost anew instead of gliding it from its last place.
            m_dragPictureID.clear();
            m_dragPicture = QPixmap();
        }
        viewport()->update();
    });
}

// Cells go through dropCell so that running artwork requests are cancelled and loaded artwork is
// released. dropCell reads the page's drag state, so the page must still be usable here.
FilesGridArea::~FilesGridArea()
{
    for (const QString &id : m_cells.keys())
        dropCell(id);
}

// Slot 0 belongs to the send cell, so callers pass a file's index plus one. The page's frames are
// relative to the viewport, and adding the scroll value makes them content positions: a frame at y
// 40 with the view scrolled by 100 gives 140, which is painted at 40 again.
QPointF FilesGridArea::slotOrigin(int gridIndex) const
{
    const QRectF frame = m_page.geometry().cellFrame(gridIndex).value_or(QRectF());
    return frame.topLeft() + QPointF(0, verticalScrollBar()->value());
}

double FilesGridArea::contentHeight() const
{
    double h = G::gridHeight(viewport()->width(), int(m_files.size()));
    // isVisibleTo asks whether the placeholder would show if the viewport did, so the height is
    // right even before the window is on screen.
    if (m_placeholder->isVisibleTo(viewport()))
        h += FilesPlaceholderView::minimumHeight;
    return h;
}

// Takes over a new listing. The id index is rebuilt before anything else because cells are matched
// to their files by id; if an id occurred twice, the later position would win.
void FilesGridArea::setFiles(const QList<StagingFileItem> &files, const Animation &animation)
{
    m_files = files;
    m_index.clear();
    for (int i = 0; i < files.size(); ++i)
        m_index.insert(files[i].id, i);
    // Cells that stay move to their new place; the others go.
    const QStringList ids = m_cells.keys();
    // Runs over a copy of the keys, since dropCell removes entries from m_cells.
    for (const QString &id : ids) {
        Cell *cell = m_cells.value(id);
        const auto at = m_index.constFind(id);
        if (at == m_index.constEnd()) {
            dropCell(id);
            continue;
        }
        const bool newArtwork = cell->item.artwork != files[*at].artwork;
        cell->item = files[*at];
        if (newArtwork) {
            // A new listing brings new artwork objects.
            disconnect(cell->artworkChanged);
            if (cell->artworkRequest)
                cell->artworkRequest->cancel();
            // requestArtwork returns early while an uncancelled token is held, so the old one is
            // cancelled and cleared before the new artwork is asked for.
            cell->artworkRequest.reset();
            cell->pictureDpr = 0;
            connectArtwork(*cell);
            requestArtwork(*cell);
        }
        // The entry may have been renamed under the same id.
        cell->elidedName.clear();
        const QPointF origin = slotOrigin(*at + 1);
        cell->x->set(origin.x(), animation);
        cell->y->set(origin.y(), animation);
    }
    reportGeometry();
    // Runs after the new geometry is reported: cells whose files moved out of range are dropped,
    // and files that came into range get cells.
    updateVisibleCells();
    viewport()->update();
}

// Builds the cell for the file at `index`, which must not have one yet, since the insert would
// replace the old pointer without freeing it. The values start at their present targets, so a cell
// scrolled into view appears in its final state without animating.
FilesGridArea::Cell *FilesGridArea::makeCell(const StagingFileItem &item, int index)
{
    auto *cell = new Cell;
    cell->item = item;
    const QPointF origin = slotOrigin(index + 1);
    cell->x = new AnimatedValue(origin.x(), m_cellValues);
    cell->y = new AnimatedValue(origin.y(), m_cellValues);
    cell->reveal = new AnimatedValue(m_page.revealScheduler().isRevealed(item.id) ? 1 : 0, m_cellValues);
    cell->selection = new AnimatedValue(m_page.selectedFileIDs().contains(item.id) ? 1 : 0, m_cellValues);
    cell->folder = new AnimatedValue(m_page.drag().moveToFolderTargetID() == item.id ? 1 : 0, m_cellValues);
    for (AnimatedValue *v : {cell->x, cell->y, cell->reveal, cell->selection, cell->folder})
        connect(v, &AnimatedValue::changed, viewport(), [this] { viewport()->update(); });
    connectArtwork(*cell);
    // Inserted before the request, because the artwork's change handler finds the cell through
    // m_cells.
    m_cells.insert(item.id, cell);
    requestArtwork(*cell);
    return cell;
}

void FilesGridArea::connectArtwork(Cell &cell)
{
    if (!cell.item.artwork)
        return;
    const QString id = cell.item.id;
    // The handler captures the id and looks the cell up, because a captured pointer would dangle
    // once the cell is dropped.
    cell.artworkChanged = connect(cell.item.artwork.get(), &StagingFileArtwork::changed, this, [this, id] {
        if (Cell *c = m_cells.value(id)) {
            c->pictureDpr = 0;
            viewport()->update();
        }
    });
}

// Removes and frees a cell; an unknown id does nothing. Pointers to the cell are invalid
// afterwards.
void FilesGridArea::dropCell(const QString &id)
{
    Cell *cell = m_cells.take(id);
    if (!cell)
        return;
    disconnect(cell->artworkChanged);
    if (cell->artworkRequest)
        cell->artworkRequest->cancel();
    // The file being dragged keeps its artwork loaded even when its cell scrolls out of range.
    const auto &source = m_page.drag().dragSourceFile();
    const bool dragged = source && source->id == id;
    if (!dragged && cell->item.artwork && cell->item.artwork->isLoaded())
        cell->item.artwork->unload();
    // deleteLater keeps a value alive until control is back in the event loop, so one that is just
    // emitting its change is not destroyed under its own signal.
    for (AnimatedValue *v : {cell->x, cell->y, cell->reveal, cell->selection, cell->folder})
        v->deleteLater();
    delete cell;
}

// Starts loading unless there is nothing to load, it is loaded, or the provider is still loading
// the listing; in that last case loadingChanged asks again. A held token blocks repeated requests
// until it is cancelled or cleared.
void FilesGridArea::requestArtwork(Cell &cell)
{
    if (!cell.item.artwork || cell.item.artwork->isLoaded() || m_page.provider().isLoading())
        return;
    if (cell.artworkRequest && !cell.artworkRequest->isCancelled())
        return;
    cell.artworkRequest = m_page.provider().loadArtwork(cell.item);
}

// Works for both directions of the change: when a load starts, the requests are cancelled and
// requestArtwork declines to make new ones; when it ends, cells without loaded artwork ask again.
void FilesGridArea::loadingChanged()
{
    // Cells that came into view during a load fetch their artwork now.
    for (Cell *cell : std::as_const(m_cells)) {
        if (cell->artworkRequest)
            cell->artworkRequest->cancel();
        cell->artworkRequest.reset();
        requestArtwork(*cell);
    }
}

// Keeps cells only for the rows in view and one row pitch beyond each edge, dropping the rest and
// building what is absent. With an empty listing `last` is -1, so all cells go and none is built.
void FilesGridArea::updateVisibleCells()
{
    const double offset = verticalScrollBar()->value();
    const double top = offset - G::rowPitch, bottom = offset + viewport()->height() + G::rowPitch;
    const AdaptiveGridMetrics m = G::metrics(viewport()->width());
    const int firstRow = std::max(0, int(std::floor((top - G::topInset) / G::rowPitch)));
    const int lastRow = std::max(0, int(std::floor((bottom - G::topInset) / G::rowPitch)));
    // The send cell takes the first slot, so a file's index is one less than its slot. With 4
    // columns and rows 1 to 3 the slots are 4 to 15 and the files 3 to 14; row 0 would give -1 and
    // is clamped to 0.
    const int first = std::max(0, firstRow * m.columnCount - 1);
    const int last = std::min(int(m_files.size()) - 1, (lastRow + 1) * m.columnCount - 2);
    // Collected first, because dropping a cell while iterating would change the container under
    // the iterator.
    QStringList gone;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        const int index = m_index.value(it.key(), -1);
        if (index < first || index > last)
            gone.append(it.key());
    }
    for (const QString &id : std::as_const(gone))
        dropCell(id);
    for (int i = first; i <= last; ++i)
        if (!m_cells.contains(m_files[i].id))
            makeCell(m_files[i], i);
}

QStringList FilesGridArea::builtCellIDs() const
{
    return m_cells.keys();
}

// Counts over the whole listing rather than the built cells, so artwork still loaded for a file
// without a cell is included.
int FilesGridArea::loadedArtworkCount() const
{
    int n = 0;
    for (const StagingFileItem &item : m_files)
        if (item.artwork && item.artwork->isLoaded())
            ++n;
    return n;
}

// Null when the file has no cell at the moment. The value goes with its cell, so it must not be
// kept across a scroll or a new listing.
AnimatedValue *FilesGridArea::revealOf(const QString &id) const
{
    const Cell *cell = m_cells.value(id);
    return cell ? cell->reveal : nullptr;
}

// Fades the inline send cell and the file cells; the drag's ghost, its preview and the floating
// send cell are painted outside this opacity.
void FilesGridArea::setContentOpacity(double opacity)
{
    m_contentOpacity = opacity;
    viewport()->update();
}

void FilesGridArea::syncPlaceholder()
{
    const FilesGridView::Placeholder kind = m_page.placeholder();
    const bool shows = kind != FilesGridView::Placeholder::none;
    if (shows) {
        m_placeholder->setKind(kind == FilesGridView::Placeholder::emptySearch ? FilesPlaceholderView::Kind::emptySearch
                               : kind == FilesGridView::Placeholder::emptyDirectory
                                   ? FilesPlaceholderView::Kind::emptyDirectory
                                   : FilesPlaceholderView::Kind::showRemoved);
    }
    // Visibility is set before the geometry is reported, because the content height includes the
    // placeholder only while it is shown.
    m_placeholder->setVisible(shows);
    reportGeometry();
}

// Only built cells need telling; one built later reads the selection in makeCell.
void FilesGridArea::selectionChanged(const Animation &animation)
{
    for (Cell *c : std::as_const(m_cells))
        c->selection->set(m_page.selectedFileIDs().contains(c->item.id) ? 1 : 0, animation);
}

void FilesGridArea::moveTargetChanged(const Animation &animation)
{
    for (Cell *c : std::as_const(m_cells))
        c->folder->set(m_page.drag().moveToFolderTargetID() == c->item.id ? 1 : 0, animation);
}

// Forgets the press without telling the drag. Moves with the button still held then only update
// the cursor, until the next press.
void FilesGridArea::endGesture()
{
    m_gestureActive = false;
    m_gestureDragging = false;
}

// Sets the scrollable height and hands the page the viewport's size and the grid's rectangle, from
// which the slot frames follow. Call it whenever the width, the file count, the scroll position or
// the placeholder changes.
void FilesGridArea::reportGeometry()
{
    const double grid = G::gridHeight(viewport()->width(), int(m_files.size()));
    const double h = contentHeight();
    setScrollContentHeight(h);
    // Read after the content height is set, since shorter content can pull the scroll position
    // back.
    const double offset = verticalScrollBar()->value();
    m_page.setGridGeometry(QSizeF(viewport()->size()), QRectF(0, -offset, viewport()->width(), grid));
    // The placeholder is a real widget and has to be moved along with the scrolling: a grid 300
    // high scrolled by 120 puts it at y 180.
    if (m_placeholder->isVisibleTo(viewport()))
        m_placeholder->setGeometry(0, int(std::round(grid - offset)), viewport()->width(),
                                   int(FilesPlaceholderView::minimumHeight));
}

void FilesGridArea::resizeEvent(QResizeEvent *event)
{
    PaintedGridArea::resizeEvent(event);
    reportGeometry();
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        // Built cells are always in the index, because setFiles drops those whose id has left the
        // listing.  They jump to their new slots so that the grid keeps up with the resizing.
        const QPointF origin = slotOrigin(m_index.value(it.key()) + 1);
        (*it)->x->setWithoutAnimation(origin.x());
        (*it)->y->setWithoutAnimation(origin.y());
    }
    updateVisibleCells();
}

// Nothing is shifted by pixels: the cells keep their content positions, and a full repaint draws
// them at the new offset.
void FilesGridArea::scrollContentsBy(int, int)
{
    reportGeometry();
    updateVisibleCells();
    viewport()->update();
}

QPixmap FilesGridArea::pictureFor(const std::optional<QImage> &thumbnail, const QImage &icon, double dpr) const
{
    // Rounded up so the pixmap is never smaller than the area it covers: at a ratio of 1.1, 48.4
    // becomes 49 pixels.
    const int pixels = int(std::ceil(pictureSize * dpr));
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined, so it is cleared before the artwork is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    StagingFileArtworkView::paint(p, QRectF(0, 0, pictureSize, pictureSize), thumbnail, icon);
    return pixmap;
}

// Shared by the cells, the drag's ghost and the preview under the pointer. `name` must already be
// shortened to the cell's width; the two drag drawings pass no layout cache and have their text
// laid out directly.
void FilesGridArea::paintCellContent(QPainter &p, const QRectF &box, const StagingFileItem &item,
                                     double folderHighlight, const QPixmap &picture, const QString &name,
                                     const NameStyle &style, TextLayoutCache *nameLayout)
{
    // The artwork area (62 × 60) at the top, the name 6 below.
    const QRectF art(box.center().x() - 31, box.top(), 62, 60);
    if (folderHighlight > 0.001 && item.isDirectory) {
        p.save();
        p.setOpacity(p.opacity() * folderHighlight);
        // The folder's backing grows as it fades in: a highlight of 0.5 draws it at 0.93 of its
        // size.
        const double s = 0.86 + 0.14 * folderHighlight;
        p.translate(art.center());
        p.scale(s, s);
        p.translate(-art.center());
        QPainterPath bg;
        bg.addRoundedRect(art, 14, 14);
        p.fillPath(bg, whiteColor(0.14));
        p.restore();
    }
    const double scale = 1 + 0.1 * folderHighlight;
    const double side = pictureSize * scale;
    // A file without artwork has a null picture and shows only its name.
    if (!picture.isNull())
        p.drawPixmap(QRectF(art.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), picture,
                     QRectF(picture.rect()));
    p.setFont(style.font);
    p.setPen(AppColor::islandTextPrimary());
    const QRectF line(box.left(), art.bottom() + 6, G::cellWidth, style.lineHeight);
    if (nameLayout)
        nameLayout->draw(p, line, Qt::AlignHCenter | Qt::AlignTop, name);
    else
        p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, name);
}

// Draws the send target, with `t` running from 0 at rest to 1 when a drag is over it; fill,
// outline and badge size are all blended by it.
void FilesGridArea::paintSendCell(QPainter &p, const QRectF &box, double t, bool floating)
{
    const QRectF frame = box.translated(0, -3);
    QPainterPath shape;
    shape.addRoundedRect(frame, 16, 16);
    // The floating cell lies over file cells, so an opaque ground keeps them from showing through.
    if (floating)
        p.fillPath(shape, Qt::black);
    if (t > 0)
        p.fillPath(shape, whiteColor(0.08 * t));
    const double width = 1.6 + 0.4 * t;
    QPen dash(whiteColor(0.22 + (0.95 - 0.22) * t), width, Qt::CustomDashLine, Qt::RoundCap,
              Qt::RoundJoin);
    // Qt measures dash patterns in pen widths. Dividing by the width keeps dash and gap at 7 and 5
    // units while the pen grows; at width 2 the pattern is 3.5 and 2.5.
    dash.setDashPattern({7 / width, 5 / width});
    dash.setMiterLimit(10);
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen so that the stroke stays inside the frame: a pen of 2 insets by 1 and
    // leaves a radius of 15.
    const double h = width / 2;
    p.drawRoundedRect(frame.adjusted(h, h, -h, -h), 16 - h, 16 - h);
    // Badge, title, hint.
    const double badgeTop = frame.top() + 6 + 7;
    const QPointF badgeCentre(frame.center().x(), badgeTop + 17);
    p.save();
    const double s = 1 + 0.1 * t;
    p.translate(badgeCentre);
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(whiteColor(0.58));
    p.drawEllipse(QPointF(0, 0), 17, 17);
    SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(17, QPointF(0, 0)), QStringLiteral("wave.3.right"),
                          blackColor(0.72));
    p.restore();
    const auto fitted = [](const QString &text, QFont font, double width) {
        // One line, shrinking to 75 % at most.
        const double natural = QFontMetricsF(font).horizontalAdvance(text);
        // Text 100 wide in a space of 80 gets 0.8 of its size; in a space of 60 it stops at 0.75
        // and remains wider than the space.
        if (natural > width)
            font.setPointSizeF(font.pointSizeF() * std::max(0.75, width / natural));
        return font;
    };
    const QString title = SendToDevice::title();
    const QString hint = QString::fromUtf8("拖到这里发送");
    const double textTop = badgeTop + 34 + 5;
    p.setFont(fitted(title, AppFonts::font(12, QFont::Bold, FontDesign::rounded), G::cellWidth - 8));
    p.setPen(AppColor::islandTextPrimary());
    p.drawText(QRectF(frame.left(), textTop, G::cellWidth, 16), Qt::AlignHCenter | Qt::AlignTop, title);
    p.setFont(fitted(hint, AppFonts::font(9, QFont::Medium, FontDesign::rounded), G::cellWidth - 8));
    p.setPen(whiteColor(0.5));
    p.drawText(QRectF(frame.left(), textTop + 17, G::cellWidth, 13), Qt::AlignHCenter | Qt::AlignTop, hint);
}

// Lists the visible boxes by name, in this widget's coordinates instead of the viewport's.
QVariantList FilesGridArea::layoutBoxes() const
{
    const QRectF view = QRectF(viewport()->geometry());
    const double offset = verticalScrollBar()->value();
    QVariantList boxes{QVariantMap{{QStringLiteral("name"), QStringLiteral("grid")}, {QStringLiteral("rect"), view}}};
    // Under the preview's backdrop the cells take no clicks.
    const bool takesClicks = !m_page.previewFile();
    const auto add = [&](const QString &name, const QRectF &cell) {
        const QRectF shown = cell.translated(view.topLeft());
        if (shown.bottom() <= view.top() || shown.top() >= view.bottom())
            return;
        // Only the part in view: above and below it is scrolled content.
        const QRectF cut(shown.left(), std::max(shown.top(), view.top()), shown.width(),
                         std::min(shown.bottom(), view.bottom()) - std::max(shown.top(), view.top()));
        boxes << QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("rect"), cut},
                             {QStringLiteral("parent"), QStringLiteral("grid")}, {QStringLiteral("input"), takesClicks}};
    };
    // While the two send cells cross-fade, the inline one is listed only until the floating one is
    // halfway in.
    if (const auto send = m_page.geometry().cellFrame(0); send && m_floatingSend->value() < 0.5)
        add(QStringLiteral("send cell"), *send);
    for (const Cell *cell : std::as_const(m_cells)) {
        if (cell->reveal->value() <= 0.001)
            continue;
        add(QStringLiteral("cell ") + cell->item.name,
            QRectF(cell->x->value(), cell->y->value() - offset, G::cellWidth, G::cellHeight));
    }
    return boxes;
}

// Paints back to front: the inline send cell and file cells under the content opacity, then the
// ghost in the dragged file's slot, the floating send cell, and last the preview under the
// pointer.
void FilesGridArea::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    // The real target (an image when rendered off screen).
    const double dpr = p.paintEngine() && p.paintEngine()->paintDevice() ? p.paintEngine()->paintDevice()->devicePixelRatioF()
                                                                         : viewport()->devicePixelRatioF();
    const QRectF visible = QRectF(event->rect()).adjusted(-8, -8, 8, 8);
    const double offset = verticalScrollBar()->value();
    const auto &source = m_page.drag().dragSourceFile();
    const bool dragging = m_page.drag().isDraggingFile() && source;
    const QSet<QString> &hidden = m_page.provider().removedFileIDs();

    p.save();
    p.setOpacity(m_contentOpacity);
    // The inline send cell, invisible while its floating twin stands in.
    if (const auto send = m_page.geometry().cellFrame(0); send && visible.intersects(*send)) {
        p.save();
        // Falls as the floating cell's opacity rises, so one fades into the other.
        p.setOpacity(p.opacity() * (1 - m_floatingSend->value()));
        paintSendCell(p, *send, m_sendTarget->value(), false);
        p.restore();
    }
    const NameStyle nameStyle(p.device());
    const QFontMetricsF &nameMetrics = nameStyle.metrics;
    if (nameStyle.font != m_nameFont) {
        // Names were shortened to fit in another font.
        m_nameFont = nameStyle.font;
        for (Cell *cell : std::as_const(m_cells))
            cell->elidedName.clear();
    }
    for (Cell *cell : std::as_const(m_cells)) {
        const QRectF box(cell->x->value(), cell->y->value() - offset, G::cellWidth, G::cellHeight);
        // The margin allows for the reveal, which draws a cell up to 10 below its slot, or 2 above
        // it when it overshoots.
        if (!visible.intersects(box.adjusted(0, -12, 0, 12)))
            continue;
        // Values up to 1.2 let a springy reveal overshoot: at 1.2 the cell is drawn at 1.056 of
        // its size and 2 above its slot, while the opacity stops at 1.
        const double r = std::clamp(cell->reveal->value(), 0.0, 1.2);
        double opacity = std::clamp(r, 0.0, 1.0);
        // The dragged file's own cell is left out, since the ghost and the preview stand for it.
        if (dragging && source->id == cell->item.id)
            opacity = 0;
        else if (hidden.contains(cell->item.id))
            opacity *= GridMotion::hiddenOpacity;
        if (opacity <= 0.001)
            continue;
        if (cell->pictureDpr != dpr) {
            const StagingFileArtwork *art = cell->item.artwork.get();
            cell->picture = art ? pictureFor(art->thumbnail(), art->icon(), dpr) : QPixmap();
            // Recorded even when there is no artwork, so the empty result is not worked out again
            // on each frame.
            cell->pictureDpr = dpr;
        }
        if (cell->elidedName.isEmpty())
            cell->elidedName = nameMetrics.elidedText(cell->item.name, Qt::ElideMiddle, G::cellWidth);
        p.save();
        p.setOpacity(p.opacity() * opacity);
        // At a reveal of 0.5 the cell is drawn at 0.86 of its size and 5 below its slot; at 1 it
        // is in place and the transform is skipped.
        const double scale = 0.72 + 0.28 * r;
        const QRectF shifted = box.translated(0, 10 * (1 - r));
        if (std::abs(scale - 1) > 0.001) {
            p.translate(shifted.center());
            p.scale(scale, scale);
            p.translate(-shifted.center());
        }
        const double sel = cell->selection->value();
        if (sel > 0.001) {
            QPainterPath bg;
            bg.addRoundedRect(shifted, 12, 12);
            p.fillPath(bg, whiteColor(0.10 * sel));
            p.setPen(QPen(whiteColor(0.22 * sel), 1));
            p.drawRoundedRect(shifted.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
        }
        paintCellContent(p, shifted, cell->item, cell->folder->value(), cell->picture, cell->elidedName,
                         nameStyle, &cell->nameLayout);
        p.restore();
    }
    p.restore();

    // The ghost at the dragged entry's place and the preview under the pointer.
    const double presence = m_dragPresence->value();
    if (dragging && presence > 0.001) {
        // Shortened here because the source's cell may have been dropped when it scrolled out of
        // range.
        const QString name = nameMetrics.elidedText(source->name, Qt::ElideMiddle, G::cellWidth);
        const QRectF ghost(ghostPosition(), QSizeF(G::cellWidth, G::cellHeight));
        p.save();
        p.setOpacity(presence);
        QPainterPath shape;
        shape.addRoundedRect(ghost, 12, 12);
        p.fillPath(shape, blackColor(0.46));
        p.setPen(QPen(whiteColor(0.16), 0.7));
        p.drawRoundedRect(ghost.adjusted(0.35, 0.35, -0.35, -0.35), 11.65, 11.65);
        // setOpacity replaces the earlier value, so the presence is multiplied in again to keep
        // the contents fading with the ghost.
        p.setOpacity(presence * 0.42);
        paintCellContent(p, ghost, *source, 0, m_dragPicture, name, nameStyle, nullptr);
        p.restore();
    }
    if (m_floatingSend->value() > 0.001) {
        const QRectF f = m_page.geometry().floatingSendFrame();
        if (!f.isEmpty()) {
            const double v = m_floatingSend->value();
            p.save();
            p.setOpacity(v);
            const double s = 0.92 + 0.08 * v;
            p.translate(f.center());
            p.scale(s, s);
            p.translate(-f.center());
            paintSendCell(p, f, m_sendTarget->value(), true);
            p.restore();
        }
    }
    if (dragging && presence > 0.001) {
        const QString name = nameMetrics.elidedText(source->name, Qt::ElideMiddle, G::cellWidth);
        const QPointF at = m_page.drag().dragPreviewPosition().location();
        p.save();
        p.setOpacity(presence);
        // Centred on the drag's preview position, in viewport coordinates, so scrolling under a
        // held drag does not move it.
        paintCellContent(p, QRectF(at - QPointF(G::cellWidth / 2, G::cellHeight / 2), QSizeF(G::cellWidth, G::cellHeight)),
                         *source, 0, m_dragPicture, name, nameStyle, nullptr);
        p.restore();
    }
}

// Finds the file drawn at a viewport point. The index may lie outside the listing, as over the
// send cell or past the last file, and is checked before use.
std::optional<StagingFileItem> FilesGridArea::fileAt(const QPointF &point) const
{
    const std::optional<int> index = m_page.geometry().unclampedFileIndex(point);
    if (!index || *index < 0 || *index >= m_files.size())
        return std::nullopt;
    const auto frame = m_page.geometry().cellFrame(*index + 1);
    if (!frame)
        return std::nullopt;
    QPainterPath shape;
    // Uses the same rounded shape as the selection, so a point in the cut-off corner of a cell
    // hits nothing.
    shape.addRoundedRect(*frame, 12, 12);
    if (!shape.contains(point))
        return std::nullopt;
    return m_files[*index];
}

void FilesGridArea::mousePressEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    // The secondary button's menu comes with the context-menu event.
    if (event->button() != Qt::LeftButton)
        return;
    m_pressStart = point;
    // Set even when the press misses every file; the drag later receives the start point.
    m_gestureActive = true;
    m_gestureDragging = false;
    if (const auto file = fileAt(point))
        m_page.cellPressed(*file);
}

void FilesGridArea::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    if (!(event->buttons() & Qt::LeftButton) || !m_gestureActive) {
        viewport()->setCursor(fileAt(point) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    // The threshold counts only until the drag has begun, so coming back near the start point does
    // not interrupt it.
    if (!m_gestureDragging && QLineF(point, m_pressStart).length() < GridMotion::minimumDragDistance)
        return;
    m_gestureDragging = true;
    m_page.drag().dragGestureChanged(m_pressStart, point);
}

void FilesGridArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_gestureActive)
        return;
    // Read before endGesture clears it. The gesture is closed before the drag hears of the
    // release, so whatever that sets off finds no gesture active.
    const bool dragged = m_gestureDragging;
    endGesture();
    if (dragged)
        m_page.drag().dragGestureEnded(event->position());
}

// Qt sends a double click in place of the second press, so no gesture starts here and the release
// that follows is ignored.
void FilesGridArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const auto file = fileAt(event->position()))
        m_page.cellDoubleClicked(*file);
}

std::optional<QString> FilesGridArea::cellAt(const QPointF &point) const
{
    if (const std::optional<StagingFileItem> file = fileAt(point))
        return file->id;
    return std::nullopt;
}

// Gives the full name, which the cell may show shortened; empty for an unknown id and during a
// drag.
QString FilesGridArea::toolTipOf(const QString &id) const
{
    const int index = m_index.value(id, -1);
    return index >= 0 && !m_page.drag().isDraggingFile() ? m_files.at(index).name : QString();
}

void FilesGridArea::showCellMenu(const QString &id, const QPoint &globalPos)
{
    const int index = m_index.value(id, -1);
    if (index < 0)
        return;
    // Copied, so the file stays valid if selecting it leads to a new listing.
    const StagingFileItem file = m_files.at(index);
    // The highlight moves to the file the menu acts on; the keyboard stays
    // with the search field if it has it.
    m_page.selectForMenu(file);
    showContextMenu(file, globalPos);
}

void FilesGridArea::showContextMenu(const StagingFileItem &file, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    // popup returns at once, so the menu has to outlive this call; it deletes itself on closing
    // instead of piling up as a child of this widget.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Taken when the menu opens, so that the action does what its text says even if the state
    // changes while the menu is up.
    const bool hidden = m_page.provider().removedFileIDs().contains(file.id);
    // The page may be destroyed while the menu is open; the actions then find a null pointer and
    // do nothing.
    QPointer<FilesGridView> page(&m_page);
    menu->addAction(QString::fromUtf8(hidden ? "恢复到列表" : "从列表移除"), this, [page, file, hidden] {
        if (page)
            page->setRemovedFromList(file, !hidden);
    });
    menu->addSeparator();
    QAction *trash = DestructiveMenuItems::add(menu, QString::fromUtf8("移到回收站…"));
    connect(trash, &QAction::triggered, this, [page, file] {
        if (page)
            page->requestTrash(file);
    });
    menu->popup(globalPos);
}
