#pragma once

#include "island/geometry/IslandFileDropLayout.h"

#include <QString>
#include <QWidget>

#include <optional>

class AnimatedValue;

// One target card of the file-drop chooser: a symbol and a title in a
// dashed rounded card, brighter and 1.8 % larger while the dragged items
// hover it, with the dragged item's name on an accent chip under the title.
// The card takes no drop itself: the island's drag tracking decides the
// target and the chooser hands it to the card.
class FileDropTargetCard final : public QWidget {
    Q_OBJECT
public:
    // Room around the card for its hovered scale.
    static constexpr int margin = 4;

    explicit FileDropTargetCard(IslandFileDropTarget target, QWidget *parent = nullptr);

    // Places the card's rectangle (the widget is `margin` larger on each side).
    void setCardGeometry(const QRect &card) { setGeometry(card.adjusted(-margin, -margin, margin, margin)); }
    QRectF cardRect() const { return QRectF(rect()).adjusted(margin, margin, -margin, -margin); }
    ~FileDropTargetCard() override;

    IslandFileDropTarget target() const { return m_target; }
    QString title() const;
    QString symbol() const;
    double symbolSize() const;

    bool isHovered() const { return m_isHovered; }
    void setHovered(bool hovered);
    // The name on the chip while hovered (none: no chip).
    void setPreviewName(const std::optional<QString> &name);
    const std::optional<QString> &previewName() const { return m_previewName; }
    bool showsChip() const { return m_isHovered && m_previewName.has_value(); }
    // The chip's text as drawn: one line, cut in the middle to fit.
    QString chipText() const;
    double hoverProgress() const;
    double chipProgress() const;

    // The look for a hover progress h (0…1).
    struct Look {
        double symbolOpacity;
        double glowOpacity;
        double titleOpacity;
        double fillOpacity;
        double borderOpacity;
        double borderWidth;
        double scale;
    };
    static Look look(double hover);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IslandFileDropTarget m_target;
    bool m_isHovered = false;
    std::optional<QString> m_previewName;
    QString m_chipName;
    AnimatedValue *m_hover;
    AnimatedValue *m_chip;
};
