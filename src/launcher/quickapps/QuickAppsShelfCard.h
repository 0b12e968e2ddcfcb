#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

#include "kit/PageSwipeTracker.h"
#include "kit/settings/SettingsSectionCard.h"

class AnimatedValue;
class AppButton;
class KitTextLabel;
class QAbstractButton;
class QHBoxLayout;
class QuickAppsSettingsModel;
class SettingsSegmentedRow;
class SettingsStatusBadge;
struct QuickAppItem;

// The shelf preview: the stored quick apps on pages of one row each, side
// by side. A tile dragged 5 points reorders (with page turns at the edges),
// a drag of 18 points elsewhere is a swipe, a hovered tile offers its
// remove button, and a touchpad swipe pages.
class QuickAppsShelfPager final : public QWidget {
    Q_OBJECT
public:
    explicit QuickAppsShelfPager(QuickAppsSettingsModel &model, QWidget *parent = nullptr);

    // The rectangle of slot `indexOnPage` of page `page` at rest.
    QRectF slotRect(int page, int indexOnPage) const;
    // The remove button of a tile's rectangle.
    static QRectF removeButtonRect(const QRectF &tile);
    // The global index of the tile under a point (the page shown), if any.
    std::optional<int> tileAt(const QPointF &point) const;
    std::optional<int> hoveredTile() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    void paintTile(QPainter &p, const QRectF &rect, const QuickAppItem &item, bool dropTarget, bool hovered,
                   bool removeButton);
    void paintEmptySlot(QPainter &p, const QRectF &rect, int number);

    QuickAppsSettingsModel &m_model;
    PageSwipeTracker m_tracker{PageSwipeAxis::horizontal};
    std::optional<int> m_hovered;
    // The press in progress.
    bool m_pressed = false;
    QPointF m_pressPoint;
    std::optional<int> m_pressTile;
    bool m_pressOnRemove = false;
    bool m_tileDragging = false;
};

// The island shelf card "灵动岛应用栏": how full the shelf is, the pager
// with its page controls, and the island's column count.
class QuickAppsShelfCard final : public SettingsSectionCard {
    Q_OBJECT
public:
    explicit QuickAppsShelfCard(QuickAppsSettingsModel &model, QWidget *parent = nullptr);

    KitTextLabel *pinnedLabel() const { return m_pinned; }
    KitTextLabel *pagesLabel() const { return m_pages; }
    SettingsStatusBadge *badge() const { return m_badge; }
    QuickAppsShelfPager *pager() const { return m_pager; }
    QWidget *pageControls() const { return m_controls; }
    AppButton *previousButton() const { return m_previous; }
    AppButton *nextButton() const { return m_next; }
    QList<QAbstractButton *> dots() const;
    KitTextLabel *pagePositionLabel() const { return m_position; }
    SettingsSegmentedRow *columnRow() const { return m_columns; }
    // The fill bar's fraction now (animated) and its target.
    double fillFraction() const;
    bool fillWarns() const { return m_fillWarns; }
    // Null or hidden while every stored app is shown.
    bool showsFooter() const;
    QString footerText() const;

private:
    void refresh();
    void rebuildDots(int count);

    QuickAppsSettingsModel &m_model;
    KitTextLabel *m_pinned = nullptr;
    KitTextLabel *m_pages = nullptr;
    SettingsStatusBadge *m_badge = nullptr;
    QWidget *m_bar = nullptr;
    AnimatedValue *m_fill = nullptr;
    bool m_fillWarns = false;
    QuickAppsShelfPager *m_pager = nullptr;
    QWidget *m_controls = nullptr;
    AppButton *m_previous = nullptr;
    AppButton *m_next = nullptr;
    QWidget *m_dotRow = nullptr;
    QHBoxLayout *m_dotLayout = nullptr;
    QList<QAbstractButton *> m_dots;
    KitTextLabel *m_position = nullptr;
    SettingsSegmentedRow *m_columns = nullptr;
};
