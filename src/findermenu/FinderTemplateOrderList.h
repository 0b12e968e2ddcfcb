#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QTransform>
#include <QVariantList>
#include <QWidget>

#include <memory>
#include <unordered_map>

#include "findermenu/FinderRowImageCache.h"
#include "findermenu/FinderTemplateOrderDrag.h"
#include "core/settings/SettingsEnums.h"
#include "kit/TextLayoutCache.h"
#include "kit/Theme.h"
#include "findermenu/model/FinderMenuModels.h"

class AnimatedValue;
class FinderMenuStore;

// The rows of the new-file order card, painted as one list: the enabled
// types in menu order, 44 points a row, each with a grip, its badge, its
// title and extension, and up, down (and, for custom types, remove)
// buttons. A row dragged by more than 4 points follows the pointer; the
// others make room with a spring; the store is told once the row settled.
class FinderTemplateOrderList final : public QWidget {
    Q_OBJECT
public:
    explicit FinderTemplateOrderList(FinderMenuStore &store, QWidget *parent = nullptr);
    ~FinderTemplateOrderList() override;

    static constexpr double rowHeight = FinderTemplateOrderDrag::rowHeight;
    static constexpr double dragThreshold = 4;

    enum class Button { none, up, down, remove };

    FinderTemplateOrderDrag &drag() { return m_drag; }
    QList<FinderFileTypeDescriptor> rows() const;
    bool isInteractive() const;
    // Where a row's button is, in widget coordinates.
    QRectF buttonRect(int row, Button button) const;
    bool isButtonEnabled(int row, Button button) const;
    // The row's vertical offset as drawn now (animations included).
    double drawnOffset(int row) const;
    // The motion setting (the desktop's reduce-motion preference by default).
    void setReduceMotion(bool reduceMotion);
    // Rows are painted from images and laid-out text kept while they look
    // the same; off, every frame paints them afresh (the same pixels).
    void setCachesRows(bool cachesRows);

    // The rows as drawn, for layout checks: each row's buttons (pieces that
    // take clicks; a lifted row's float over the others and are left out)
    // and its title, extension and tag, which must end before the buttons.
    Q_INVOKABLE QVariantList layoutBoxes() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void onDragChanged(FinderTemplateOrderDrag::Motion motion);
    void step(const QString &id, int by);
    void removeCustom(const QString &extension);
    int rowAt(double y) const;
    Button buttonAt(int row, const QPointF &pos) const;
    AnimatedValue &offsetOf(const QString &id);
    // What one row shows.
    struct RowLook {
        const FinderFileTypeDescriptor &descriptor;
        int index;
        int count;
        KitStyle style;
        bool interactive;
        bool hovered;
        bool lifted;
        bool dragged;
        double lift; // 0 unless lifted
    };
    double drawnOffset(const QString &id) const;
    // Where the row `id` draws now (its shadow included), and a repaint of
    // that and of where it drew before.
    QRectF coveredRect(const QString &id) const;
    void updateRow(const QString &id);
    void updateHoverRow();
    static QRectF paintedBounds(const QRectF &rect, bool lifted);
    // How a row is drawn: grown about its centre while lifted.
    static QTransform liftTransform(const QRectF &row, bool lifted, double lift);
    void paintRow(QPainter &p, const RowLook &look, const QRectF &rect, const QRectF &dirty);
    enum class RowLayers { all, shapes, text };
    // A row's texts laid out (badge, title, extension, tag).
    struct RowTexts {
        TextLayoutCache items[4];
    };
    void paintRowContent(QPainter &p, const RowLook &look, const QRectF &rect, RowLayers layers,
                         RowTexts *cache) const;

    // The fonts of the rows, made once per font preference.
    struct Fonts {
        bool valid = false;
        AppFontPreference preference = AppFontPreference::system;
        QFont title;
        QFontMetricsF titleMetrics{QFont()};
        QFont extension;
        QFontMetricsF extensionMetrics{QFont()};
        QFont tag;
        QFont badge;
        QFont longBadge;
    };

    FinderMenuStore &m_store;
    Fonts m_fonts;
    FinderRowImageCache m_rowImages;
    std::unordered_map<QString, RowTexts> m_rowTexts;
    FinderTemplateOrderDrag m_drag;
    QHash<QString, AnimatedValue *> m_offsets;
    QHash<QString, int> m_rowIndex;        // as last painted
    QHash<QString, QRectF> m_coveredRects; // what each row last covered
    AnimatedValue *m_draggedOffset = nullptr;
    AnimatedValue *m_lift = nullptr;
    bool m_reduceMotion = false;
    bool m_cachesRows = true;
    int m_hoverRow = -1;
    int m_pressRow = -1;
    Button m_pressButton = Button::none;
    QPointF m_pressPos;
    bool m_dragging = false;
};
