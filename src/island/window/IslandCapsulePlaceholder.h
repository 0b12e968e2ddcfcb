#pragma once

#include <QWidget>

#include <functional>

// The panel's content until the island's own views take over: the island's
// shape, painted black, hanging from the top centre of the panel.
class IslandCapsulePlaceholder final : public QWidget {
public:
    explicit IslandCapsulePlaceholder(std::function<QPainterPath()> shape, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QPainterPath()> m_shape;
};
