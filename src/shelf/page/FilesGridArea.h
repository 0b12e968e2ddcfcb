#pragma once

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QVariantList>

#include <optional>

#include "foundation/Animation.h"
#include "kit/grid/PaintedGridArea.h"
#include "kit/images/ThreadSafeImageCache.h"
#include "shelf/StagingFileItem.h"

class AnimatedValue;
class TextLayoutCache;
class FilesGridView;
class FilesPlaceholderView;

// The files page's scrollable grid: the send cell, then one cell per
// visible shelf entry, placed by the page's grid arithmetic. Only the cells
// in view (and one row around) exist: they load their artwork when they
// come into view and give it back when they leave (except the dragged
// entry). It paints the drag's ghost, its floating preview and the floating
// send cell, and turns presses, drags, double clicks and context menus into
// the page's operations. Its viewport's coordinates are the grid area's.
class FilesGridArea final : public PaintedGridArea {
    Q_OBJECT
public:
    explicit FilesGridArea(FilesGridView &page, QWidget *parent = nullptr);
    ~FilesGridArea() override;

    void setFiles(const QList<StagingFileItem> &files, const Animation &animation);
    void setContentOpacity(double opacity);
    void loadingChanged();
    void syncPlaceholder();
    void selectionChanged(const Animation &animation);
    void moveTargetChanged(const Animation &animation);
    // The gesture ended without a release reaching the grid (a drag out ran).
    void endGesture();

    double contentHeight() const;
    // Ids of the cells that exist now (the ones in and near view).
    QStringList builtCellIDs() const;
    // Images the built cells hold decoded (artwork loaded).
    int loadedArtworkCount() const;
    FilesPlaceholderView *placeholderView() const { return m_placeholder; }
    std::optional<StagingFileItem> fileAt(const QPointF &point) const;
    // The cells in view, each a piece that takes clicks (unless the preview
    // covers them), for layout checks (cut at the top and bottom of the view,
    // where they scroll on).
    Q_INVOKABLE QVariantList layoutBoxes() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    AnimatedValue *revealOf(const QString &id) const override;
    std::optional<QString> cellAt(const QPointF &point) const override;
    QString toolTipOf(const QString &id) const override;
    void showCellMenu(const QString &id, const QPoint &globalPos) override;

private:
    struct Cell;
    struct NameStyle;
    void reportGeometry();
    void updateVisibleCells();
    Cell *makeCell(const StagingFileItem &item, int index);
    void dropCell(const QString &id);
    void connectArtwork(Cell &cell);
    void requestArtwork(Cell &cell);
    QPointF slotOrigin(int gridIndex) const;
    void paintCellContent(QPainter &p, const QRectF &box, const StagingFileItem &item, double folderHighlight,
                          const QPixmap &picture, const QString &name, const NameStyle &style,
                          TextLayoutCache *nameLayout);
    QPixmap pictureFor(const std::optional<QImage> &thumbnail, const QImage &icon, double dpr) const;
    void paintSendCell(QPainter &p, const QRectF &box, double targeted, bool floating);
    void showContextMenu(const StagingFileItem &file, const QPoint &globalPos);

    FilesGridView &m_page;
    QList<StagingFileItem> m_files;
    QHash<QString, int> m_index;
    QHash<QString, Cell *> m_cells;
    // Parent of the cells' animated values: off the widget's own children,
    // which every repaint walks.
    QObject *m_cellValues;
    double m_contentOpacity = 0;
    FilesPlaceholderView *m_placeholder;
    AnimatedValue *m_sendTarget;
    AnimatedValue *m_floatingSend;
    AnimatedValue *m_dragPresence;
    QFont m_nameFont;
    QPixmap m_dragPicture;
    QString m_dragPictureID;

    QPointF m_pressStart;
    bool m_gestureActive = false;
    bool m_gestureDragging = false;
};
