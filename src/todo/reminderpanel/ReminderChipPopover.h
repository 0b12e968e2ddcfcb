#pragma once

#include <QWidget>

class QVBoxLayout;

// A small dark popover below a chip: a `Qt::Popup` window (a click outside
// closes it) filled with black at 0.94, with an arrow on its top edge that
// points at the chip's bottom edge. Its content goes into `contentLayout()`
// inside the given inner margins. Hiding it, however it happens, emits
// `closed()`.
class ReminderChipPopover final : public QWidget {
    Q_OBJECT
public:
    static constexpr double arrowHeight = 8;
    static constexpr double arrowWidth = 18;
    static constexpr double cornerRadius = 12;

    explicit ReminderChipPopover(QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }
    // Content width (the popover's own width) and inner margins.
    void setContentWidth(double width, double margins);
    // Shows the popover below `anchor` (centred on it, kept on its screen).
    void showBelow(QWidget *anchor);
    // Re-places it after the content changed size.
    void relayout();
    // The x of the arrow's tip in the popover's coordinates.
    double arrowTipX() const { return m_arrowX; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void place();
    void fitToContent();

    QVBoxLayout *m_layout;
    QWidget *m_anchor = nullptr;
    double m_arrowX = 0;
    int m_width = 200;
    bool m_translucent = true;
};
