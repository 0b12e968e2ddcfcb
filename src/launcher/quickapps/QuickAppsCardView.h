#pragma once

#include "kit/PageSwipeTracker.h"
#include "launcher/quickapps/QuickAppsStore.h"

#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <functional>

class AnimatedValue;
class ApplicationOpener;
class QAbstractButton;
class IslandSettings;

// The home tab's quick-apps card: the first entries of the store on pages
// of two rows, a column of page dots from two pages on and an add button in
// the first free slot. A click launches (or reports the application as
// unavailable); the wheel, a touchpad swipe and the back/forward mouse
// buttons over the card turn pages through an application event filter.
class QuickAppsCardView final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> onLaunchApp;
        std::function<void(const QuickAppItem &)> onUnavailableApp;
        // Opens the apps (null: every app counts as unavailable).
        ApplicationOpener *opener = nullptr;
    };

    QuickAppsCardView(QuickAppsStore &store, IslandSettings &settings, Hooks hooks, QWidget *parent = nullptr);
    ~QuickAppsCardView() override;

    int currentPage() const { return m_currentPage; }
    int pageCount() const;
    void selectPage(int page);
    // Whether a global position lies inside the card's visible area (the
    // home row leaves such wheel events to the card).
    bool isEventInsideCard(const QPointF &globalPosition) const;
    // The page area and a slot's rectangle on the current page (tests).
    QRectF pagesRect() const;
    QRectF slotRect(int indexOnPage) const;
    QRectF dotRect(int page) const;
    // The page dot's button: `dotRect` on whole pixels.
    QRect dotButtonRect(int page) const;
    void openQuickAppsSettings();
    // Whether the card may turn pages from the wheel and the back/forward
    // buttons now (asked per event; default always). The home row says no
    // while the card is out of view or a card is being dragged, so those
    // events reach the row's own handling instead.
    void setAcceptsPagingEvents(std::function<bool()> accepts) { m_acceptsPagingEvents = std::move(accepts); }
    bool acceptsPagingEvents() const { return !m_acceptsPagingEvents || m_acceptsPagingEvents(); }
    // The page dots as buttons for assistive technology ("第 n 页", the
    // current one checked); they paint nothing, the card draws the dots.
    QList<QAbstractButton *> dotButtons() const { return m_dotButtons; }
    // The help text of a point (the add button's "打开应用设置").
    QString helpText(const QPointF &at) const;
    // The drawn pieces (the page area and the current page's slots) for the
    // layout checks of the tests.
    Q_INVOKABLE QVariantList layoutBoxes() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void clampPage();
    void clickSlot(int slotIndex);
    void layoutDots();

    QuickAppsStore &m_store;
    IslandSettings &m_settings;
    Hooks m_hooks;
    int m_currentPage = 0;
    AnimatedValue *m_offset = nullptr; // pages scrolled, animated
    PageSwipeTracker m_tracker{PageSwipeAxis::vertical};
    // A wheel event travelling up the widget chain is filtered once per
    // widget: it is judged the first time only.
    const QEvent *m_lastWheel = nullptr;
    quint64 m_lastWheelTimestamp = 0;
    bool m_lastWheelConsumed = false;
    QList<QAbstractButton *> m_dotButtons;
    std::function<bool()> m_acceptsPagingEvents;
};
