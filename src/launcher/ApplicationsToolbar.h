#pragma once

#include <QAbstractButton>
#include <QWidget>

class ApplicationsGridView;

// The sort menu's label (icon, title of the chosen order, chevron); a click
// opens the menu with the four orders and "显示隐藏的应用".
class ApplicationsSortMenuButton final : public QAbstractButton {
    Q_OBJECT
public:
    ApplicationsSortMenuButton(ApplicationsGridView &page, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The menu as it opens (the caller owns it).
    class QMenu *buildMenu(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ApplicationsGridView &m_page;
};
