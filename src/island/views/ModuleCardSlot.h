#pragma once

#include "core/settings/IslandPanelModule.h"
#include "island/views/ModuleRowLayout.h"

#include <QPointer>
#include <QWidget>

#include <optional>

// One card slot of the module row: the card background (with the media
// card's player-coloured glow), the module's content inside the slot's
// paddings, and the hairline border above it. The image card's slot has
// neither background nor border. The border is as thick as one device
// pixel (at least half a point) and takes no clicks.
class ModuleCardSlot final : public QWidget {
    Q_OBJECT
public:
    ModuleCardSlot(IslandPanelModule module, double height, QWidget *parent = nullptr);

    IslandPanelModule module() const { return m_module; }
    ModuleRowLayout::SlotMetrics metrics() const { return ModuleRowLayout::slotMetrics(m_module); }

    // The content, laid into the padded slot (owned by the slot).
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    // The rectangle the content fills.
    QRect contentRect() const;
    // The content widget's geometry: the rectangle above, grown by the
    // content's "contentBleed" property (room to draw past its edges).
    QRect contentGeometry() const;

    void setAccent(const std::optional<ModuleRowLayout::Accent> &accent);
    const std::optional<ModuleRowLayout::Accent> &accent() const { return m_accent; }

    // At least partly inside the row's visible part.
    bool isInViewport() const { return m_isInViewport; }
    void setInViewport(bool inViewport);

    void setSlotSize(QSizeF size);

    // The background of a module's card drawn into `rect` (no border).
    static void paintBackground(QPainter &painter, const QRectF &rect, const std::optional<ModuleRowLayout::Accent> &accent);
    static void paintBorder(QPainter &painter, const QRectF &rect, double pixelLength);

signals:
    void inViewportChanged(bool inViewport);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Border;

    IslandPanelModule m_module;
    QPointer<QWidget> m_content;
    Border *m_border = nullptr;
    std::optional<ModuleRowLayout::Accent> m_accent;
    bool m_isInViewport = false;
};
