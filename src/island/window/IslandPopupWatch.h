#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

class QWidget;

// Knows whether a popup of the island (an item's menu, the island's own
// menu, a submenu of either) is open. A popup is a window of its own that
// often hangs below the island's shell: while the pointer is on it, the
// island counts as in use and must stay open. `closed` reports the last
// popup of the island going away, so the pointer layer can look again.
class IslandPopupWatch : public QObject {
    Q_OBJECT
public:
    // `panelWindow`: the panel's top-level widget.
    explicit IslandPopupWatch(QWidget *panelWindow, QObject *parent = nullptr);
    ~IslandPopupWatch() override;

    bool isPopupOpen() const;
    // Whether `widget` is a popup window opened from the panel (directly or
    // from another such popup).
    bool belongsToPanel(const QWidget *widget) const;

signals:
    void opened();
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void popupGone(QObject *popup);

    QPointer<QWidget> m_panelWindow;
    QSet<QObject *> m_open;
};
