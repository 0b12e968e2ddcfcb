#pragma once

#include <QWidget>

// The hairline between rows of a settings card, inset 14 points on each side.
class InsetDivider final : public QWidget {
public:
    explicit InsetDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
