#pragma once

#include <QLayout>
#include <QMargins>

// Lays out one item centred horizontally in a column no wider than
// `maximumWidth` (paddings included), with the paddings inside that column.
// Height-for-width is passed through, so wrapping text inside grows the
// column.
class CenteredColumnLayout final : public QLayout {
    Q_OBJECT
public:
    explicit CenteredColumnLayout(QWidget *parent = nullptr);
    ~CenteredColumnLayout() override;

    void setMaximumColumnWidth(double width);
    double maximumColumnWidth() const { return m_maximumWidth; }
    void setPadding(const QMarginsF &padding);
    QMarginsF padding() const { return m_padding; }

    // The item's rectangle inside `rect`.
    QRect itemRect(const QRect &rect) const;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return m_item ? 1 : 0; }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    int columnWidth(int available) const;

    QLayoutItem *m_item = nullptr;
    double m_maximumWidth = 1e9;
    QMarginsF m_padding;
};
