#pragma once

#include <QAbstractButton>
#include <QWidget>

class ApplicationsGridView;
class QLineEdit;

// The search field of the applications page: a magnifier, the text field
// ("搜索应用…") and, while there is text, a clear button, on a rounded
// white 0.1 background at most 240 points wide and 34 high. A click
// anywhere on it focuses the text.
class ApplicationsSearchField final : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationsSearchField(QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_edit; }
    QAbstractButton *clearButton() const { return m_clear; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLineEdit *m_edit;
    QAbstractButton *m_clear;
};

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
